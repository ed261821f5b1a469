/*
 * Offers three kinds of export for a folder of the tree and carries out the chosen one. The menu
 * only stores the choice in the caller's slot; export_selection_to_tree_folder then makes the
 * folder the routing target, adjusts and saves the shared export layout, and starts the copying.
 */
#include "kavelon_app/chrome/tree_export_menu.hpp"

#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

void tree_export_menu(const std::filesystem::path& folder, std::optional<TreeExport>& slot) {
    namespace keys = i18n::keys;
    const std::pair<i18n::Key, TreeExportRequest> entries[] = {
        {keys::copy_selected_here, TreeExportRequest::Copy},
        {keys::copy_filed_by_tags_here, TreeExportRequest::ByTags},
        {keys::write_iso_images_here, TreeExportRequest::IsoImages},
    };
    for (const auto& [key, request] : entries) {
        // Without a click the slot keeps its earlier value.
        if (ImGui::MenuItem(std::string(i18n::tr(key)).c_str())) slot = TreeExport{folder, request};
    }
}

void KavelonApp::export_selection_to_tree_folder(const std::filesystem::path& folder, TreeExportRequest request) {
    // Has to precede the copying, which is given only the ids and not the folder.
    activate_routing_folder(kavelon_domain::source::display_path(folder));
    auto& layout = exports.layout;
    // Fields a case does not name keep their earlier values: ByTags leaves by_orientation alone,
    // and IsoImages leaves both folder groupings alone.
    switch (request) {
    case TreeExportRequest::Copy:
        layout.by_tags = false;
        layout.by_orientation = false;
        layout.volumes = false;
        break;
    case TreeExportRequest::ByTags:
        layout.by_tags = true;
        layout.volumes = false;
        break;
    case TreeExportRequest::Plain:
        // Copies, flat in the folder: no tag, orientation or print folders,
        // no volumes, no links.
        layout.by_tags = false;
        layout.by_orientation = false;
        layout.volumes = false;
        layout.for_print = false;
        layout.links = false;
        break;
    case TreeExportRequest::IsoImages:
        layout.volumes = true;
        layout.vol_format = kavelon_settings::VolumeFormat::Iso;
        break;
    }
    persist_export_layout();
    copy_ids_to_routing_folder(copy_target_ids());
}

}  // namespace kavelon_app
