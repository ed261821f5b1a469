#include "kavelon_desktop/build_app.hpp"

#include "kavelon_i18n/i18n.hpp"

#include "archive/desktop_archive.hpp"
#include "delivery/desktop_delivery.hpp"
#include "delivery/internet_run.hpp"
#include "delivery/queue_store.hpp"
#include "disk_archive/desktop_disk_archive.hpp"
#include "kavelon_desktop/catalogue_backends.hpp"
#include "kavelon_desktop/database_backend.hpp"
#include "kavelon_desktop/desktop_auth.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/desktop_disk_source.hpp"
#include "kavelon_desktop/desktop_site.hpp"
#include "kavelon_desktop/share_source/desktop_share_source.hpp"
#include "kavelon_preview/desktop_preview_cache.hpp"
#include "kavelon_tags/album_backend.hpp"
#include "kavelon_settings/desktop_settings.hpp"
#include "kavelon_storage/location.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "network_clients.hpp"

namespace kavelon_desktop {

namespace {

constexpr std::string_view DEMO_OPTION = "--demo";

SharedCatalogue open_catalogue(const std::optional<std::filesystem::path>& data_dir) {
    auto store = kavelon_storage::SqliteLocalStore::open_in(data_dir);
    if (!store) return std::unexpected(store.error());
    return *store;
}

// Tags (the catalogue is loaded here), stored edits, the photo keys and
// the reject marks' store. The marks themselves are read with the other
// settings on the first frame.
void attach_catalogue(kavelon_app::KavelonApp& app, CatalogueBackends backends) {
    app.catalogue.tags.attach_backend(std::move(backends.tags));
    app.catalogue.edits.attach_backend(std::move(backends.edits));
    app.backends.photo_keys = std::move(backends.keys);
    app.catalogue.marks.attach_store(std::move(backends.marks));
}

// The site backend goes on without a transport when none can be built:
// its calls then fail at once.
std::shared_ptr<DesktopSite> make_site_backend() {
    return std::make_shared<DesktopSite>(program_transport("Kavelon: не удалось создать HTTP-клиент сервиса: "));
}

// Without a catalogue there is no history; delivery works all the same.
std::shared_ptr<delivery::DesktopDelivery> make_delivery_backend(const SharedCatalogue& catalogue) {
    std::shared_ptr<kavelon_delivery::DeliveryQueueStore> store;
    if (catalogue) store = std::make_shared<queue_store::SqliteQueueStore>(*catalogue);
    delivery::DeliveryOptions options;
    options.internet = internet::runs();
    auto backend = std::make_shared<delivery::DesktopDelivery>(std::move(store), std::move(options));
    backend->with_store([](kavelon_delivery::DeliveryQueueStore& history) { queue_store::log_newest(history); });
    return backend;
}

}  // namespace

StartupInputs process_startup_inputs(std::span<const std::string> args) {
    return {args,          kavelon_app::process_environment(), kavelon_storage::location::default_data_dir(),
            executable_folder(), make_gtk_file_dialogs(),       os_secret_backend};
}

std::optional<std::filesystem::path> demo_folder(std::span<const std::string> args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == DEMO_OPTION) {
            if (i + 1 < args.size()) return std::filesystem::path(args[i + 1]);
            return std::nullopt;
        }
        if (arg.starts_with(std::string(DEMO_OPTION) + "=")) return std::filesystem::path(arg.substr(DEMO_OPTION.size() + 1));
    }
    return std::nullopt;
}

BuiltApp build_app(const StartupInputs& inputs) {
    // Texts made before the first frame sets the interface language (a
    // catalogue that fails to load its tags) are told in the locale's:
    // without a catalogue there is no stored choice of another.
    const i18n::ScopedLang in(kavelon_app::language_from_locale(inputs.env));
    const SharedCatalogue catalogue = open_catalogue(inputs.data_dir);
    auto app = std::make_unique<kavelon_app::KavelonApp>(inputs.env);
    app->startup.desktop = true;
    app->backends.reveal_in_file_manager = kavelon_preview::preview_cache::reveal_in_file_manager;
    app->backends.database = std::make_unique<DesktopDatabase>(catalogue, inputs.file_dialogs);
    app->backends.settings.attach(std::make_unique<kavelon_settings::DesktopSettings>(catalogue));
    attach_catalogue(*app, make_catalogue_backends(catalogue));
    // Local files only until a Disk source is attached below.
    app->backends.deletion = std::make_shared<DesktopDeletion>();
    app->backends.archive = std::make_shared<archive::DesktopArchive>(inputs.file_dialogs);
    app->backends.delivery = make_delivery_backend(catalogue);
    if (auto previews = kavelon_preview::preview_cache::open_preview_cache_in(inputs.data_dir)) {
        app->with_preview_cache(std::move(previews));
    }
    app->backends.site = make_site_backend();
    BuiltApp built{std::move(app), read_client_credentials(inputs.env, inputs.executable_folder)};
    // Without a client id the secret store is never opened for sign-in, and
    // there is no Disk source. Albums and the deletion review share the one
    // source and its lock.
    if (built.credentials && inputs.secrets) {
        // One store for both: the Disk source reads what sign-in saved.
        auto secrets = inputs.secrets();
        built.app->backends.auth = std::make_unique<DesktopAuth>(*built.credentials, [secrets] { return secrets; });
        auto disk = std::make_shared<DesktopDiskSource>(built.credentials, secrets);
        built.app->backends.disk_source = disk;
        built.app->backends.album = std::make_shared<kavelon_tags::DesktopAlbum>(disk);
        built.app->backends.deletion = std::make_shared<DesktopDeletion>(disk);
        built.app->backends.disk_archive = std::make_shared<disk_archive::DesktopDiskArchive>(
            built.credentials, disk_archive::production_upload_parts(secrets));
    }
    // Public links need no sign-in: always there.
    built.app->backends.share_source = std::make_shared<DesktopShareSource>();
    built.app->startup.requested_demo = demo_folder(inputs.args);
    return built;
}

}  // namespace kavelon_desktop
