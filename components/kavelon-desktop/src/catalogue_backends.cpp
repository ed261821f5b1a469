/*
 * Builds the catalogue-backed backends over one shared catalogue. Tags, edits and keys take it
 * directly, while the mark store sees only a getter and a setter for settings; with an unopened
 * catalogue both return the open error as text.
 */
#include "kavelon_desktop/catalogue_backends.hpp"

#include "catalogue_call.hpp"

namespace kavelon_desktop {

namespace ks = kavelon_storage;
using detail::catalogue_call;

CatalogueBackends make_catalogue_backends(const SharedCatalogue& catalogue) {
    // Captured by value: the lambdas outlive this call.
    auto get = [catalogue](std::string_view key) {
        return catalogue_call(catalogue,
                              [&](const ks::SqliteLocalStore& store) { return store.get_setting(key); });
    };
    auto set = [catalogue](std::string_view key, std::string_view value) {
        return catalogue_call(
            catalogue, [&](const ks::SqliteLocalStore& store) { return store.set_setting(key, value); });
    };
    return {std::make_shared<DesktopTags>(catalogue), std::make_shared<DesktopEdits>(catalogue),
            std::make_shared<DesktopKeys>(catalogue),
            std::make_shared<kavelon_tags::SettingMarkStore>(std::move(get), std::move(set))};
}

}  // namespace kavelon_desktop
