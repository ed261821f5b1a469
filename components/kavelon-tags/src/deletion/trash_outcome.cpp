/*
 * Turns a trash failure into text for the user, translated when message() is called rather than
 * when the failure is made. The cases with a text of their own return from the switch, while an
 * input or output failure goes on to the general text, which carries detail_.
 */
#include "kavelon_tags/trash_outcome.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

std::string TrashFailure::message() const {
    namespace keys = i18n::keys;
    switch (case_) {
        case Case::CloudSignedOut:
            return std::string(i18n::tr(keys::sign_in_to_yandex_to_delete_a));
        case Case::MissingSnapshot:
            return std::string(i18n::tr(keys::the_original_file_state_could_not_be));
        case Case::MissingSourceRoot:
            return std::string(i18n::tr(keys::the_source_folder_for_validation_could_not));
        case Case::OutsideSourceRoot:
            return std::string(i18n::tr(keys::the_file_is_outside_the_selected_folder));
        case Case::IdentityChanged:
            return std::string(i18n::tr(keys::the_file_changed_or_was_replaced_deletion));
        case Case::CloudChanged:
            return std::string(i18n::tr(keys::the_yandex_disk_frame_changed_or_is));
        // Leaves the switch instead of returning, because this text needs detail_ filled in; the
        // other cases do not show it.
        case Case::Io:
            break;
    }
    return i18n::tr_format(keys::deletion_failed_arg0, {{"arg0", i18n::Arg::text(detail_)}});
}

}  // namespace kavelon_tags
