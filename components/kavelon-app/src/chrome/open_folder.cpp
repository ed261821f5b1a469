#include <system_error>

#include "kavelon_app/app.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

constexpr i18n::Key OPEN_FAILED{209};

using kavelon_ui::log_buffer::Level;

std::string root_text(const std::filesystem::path& root) { return kavelon_domain::source::display_path(root); }

}  // namespace

void KavelonApp::open_folder_with_tree(const std::filesystem::path& folder, kavelon_ui::UiContext& ctx,
                                       bool keep_root) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    const std::string token = kavelon_domain::photo_key::path_token(folder);
    if (ec) {
        kavelon_ui::log_buffer::record(Level::Error, "folder", "не удалось открыть " + token + ": " + ec.message());
        chrome.status = i18n::tr_format(OPEN_FAILED, {{"error", i18n::Arg::text(ec.message())}});
        return;
    }
    auto& tree = sources.directory_tree;
    const bool kept = keep_root && tree && lies_within(canonical, tree->root);
    kavelon_ui::log_buffer::record(Level::Info, "folder", "открываю каталог: " + token);
    if (kept) {
        tree->current = canonical;
    } else {
        tree.emplace(canonical);
    }
    reset_gallery_state(ctx);
    gallery.source = kavelon_domain::LocalSource{root_text(tree->root)};
    chrome.central_view = kavelon_domain::AppState::Gallery;
    remember_opened_folder(folder, tree->root, keep_root);
    // The gallery load of the folder starts here once load sessions exist.
}

}  // namespace kavelon_app
