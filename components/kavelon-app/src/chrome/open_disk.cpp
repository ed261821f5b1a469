// The Disk as the gallery's source: the Disk window's listings, a Disk
// folder and the photo stream.

#include "kavelon_app/app.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

using kavelon_ui::log_buffer::Level;
namespace keys = i18n::keys;

constexpr std::size_t WINDOW_PAGES = 40;

// A Disk folder and the photo stream begin alike: reads go through the
// Disk once the listing answers.
void begin_disk_gallery(KavelonApp& app, const std::shared_ptr<kavelon_domain::DiskSourceBackend>& source,
                        kavelon_preview::GalleryLoadSession session, kavelon_domain::RemotePath folder,
                        i18n::Key status) {
    app.sources.disk_browser.open = false;
    app.sources.disk_browser.error.reset();
    app.begin_opening({std::move(session), source, kavelon_domain::YandexDiskSource{}, std::move(folder),
                       i18n::Message(status)});
}

}  // namespace

// Without a sign-in backend there is nobody to sign in: a Disk source then
// counts as signed in, and its calls say "нужно войти в Яндекс" themselves.
bool KavelonApp::disk_signed_in() const {
    return backends.disk_source && (sign_in.screen.signed_in || !backends.auth);
}

void KavelonApp::open_disk_window() {
    sources.disk_browser.open = true;
    sources.disk_browser.path = "/";
    request_disk_listing();
}

void KavelonApp::request_disk_listing() {
    const auto& source = backends.disk_source;
    if (!source) return;
    auto& browser = sources.disk_browser;
    auto folder = kavelon_domain::RemotePath::parse(browser.path);
    if (!folder) return;
    browser.subfolders.clear();
    browser.error.reset();
    auto [sender, receiver] = kavelon_base::unbounded_channel<DiskListing>();
    // The old receiver goes: an older listing still running sends nowhere.
    browser.pending = std::move(receiver);
    kavelon_base::worker::spawn([source, folder = std::move(*folder), sender = std::move(sender),
                                 relay = repaint_relay, lang = i18n::current_lang()]() mutable {
        i18n::set_current_lang(lang);
        auto listed = kavelon_domain::disk::collect_pages(*source, kavelon_domain::disk::list_all(folder), false,
                                                          WINDOW_PAGES, {}, {});
        if (listed) {
            (void)sender.send(std::move(**listed));
        } else {
            (void)sender.send(std::unexpected(std::move(listed.error())));
        }
        if (relay) relay->request_repaint();
    });
}

void KavelonApp::poll_disk_listing() { sources.disk_browser.take_result(); }

void KavelonApp::open_cloud_folder(const kavelon_domain::RemotePath& folder, kavelon_ui::UiContext& ctx) {
    const auto source = backends.disk_source;
    if (!source) return;
    // Log records name folders by token, never by path.
    kavelon_ui::log_buffer::record(Level::Info, "disk",
                                   "открываю папку на Диске: " + kavelon_domain::photo_key::path_token(folder.text()));
    begin_disk_gallery(*this, source,
                       kavelon_preview::loader::spawn_remote_folder(source, kavelon_domain::YandexDiskSource{}, folder,
                                                                    gallery.sort, ctx.repainter(), thumbnail_settings()),
                       folder, keys::loading_the_gallery_dots);
}

void KavelonApp::open_disk_stream(kavelon_ui::UiContext& ctx) {
    const auto source = backends.disk_source;
    if (!source) {
        chrome.status = i18n::Message(keys::yandex_disk_sign_in_is_unavailable_in);
        return;
    }
    if (!source->supports_stream()) {
        chrome.status = i18n::Message(keys::the_photo_stream_is_unavailable_in_this);
        return;
    }
    if (!disk_signed_in()) {
        kavelon_ui::log_buffer::record(Level::Warn, "disk", "фотопоток запрошен без входа в аккаунт");
        sign_in.window_open = true;
        chrome.status = i18n::Message(keys::sign_in_to_yandex_disk_to_see);
        return;
    }
    kavelon_ui::log_buffer::record(Level::Info, "disk", "открываю фотопоток всего Диска");
    begin_disk_gallery(*this, source,
                       kavelon_preview::loader::spawn_remote_stream(source, kavelon_domain::YandexDiskSource{},
                                                                    gallery.sort, ctx.repainter(), thumbnail_settings()),
                       kavelon_domain::RemotePath::root(), keys::looking_for_photos_on_disk_dots);
}

}  // namespace kavelon_app
