/*
 * Builds the message for a failure when it is asked for, putting the stored detail or status into
 * the translated text; a detail that was itself translated keeps the language it was made in.
 */
#include <kavelon_site_client/error.hpp>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_site_client {

std::string SiteError::display_text() const {
    namespace k = i18n::keys;
    const auto with_detail = [this](i18n::Key key) { return i18n::tr_format(key, {{"detail", i18n::Arg::text(detail)}}); };
    switch (kind) {
        case Kind::Unreachable: return std::string(i18n::tr(k::no_site_host_is_reachable));
        case Kind::InvalidHost: return with_detail(k::invalid_site_host_detail);
        case Kind::Request: return with_detail(k::site_request_failed_detail);
        case Kind::Status: return i18n::tr_format(k::site_service_returned_status, {{"status", i18n::Arg::integer(status)}});
        case Kind::Decode: return with_detail(k::site_response_could_not_be_decoded_detail);
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return {};
}

}  // namespace kavelon_site_client
