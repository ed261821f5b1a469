/*
 * Sets up the application object's language and site hosts, and on destruction stores open
 * comparisons, trims the preview store and flushes the usage counts.
 */
#include "kavelon_app/app.hpp"

#include <cstdlib>

#include "kavelon_base/utf8.hpp"
#include "windows/registry.hpp"

namespace kavelon_app {

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

i18n::Lang language_from_locale(const Environment& env) {
    // An unset, non-UTF-8 or unrecognised value falls through to the next name, so LANG counts
    // only when both before it gave nothing.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = env(name);
        if (!value || !kavelon_base::is_valid_utf8(*value)) continue;
        if (const auto lang = i18n::Lang::from_locale(*value)) return *lang;
    }
    return i18n::Lang::Ru;
}

KavelonApp::KavelonApp() : KavelonApp(process_environment()) {}

KavelonApp::KavelonApp(const Environment& env)
    : catalogue(*this, [relay = repaint_relay] { relay->request_repaint(); }),
      floating_windows_(make_floating_windows()) {
    chrome.language = language_from_locale(env);
    site.hosts = site::default_hosts(site::endpoints_text());
}

KavelonApp::~KavelonApp() {
    store_open_comparisons();
    if (backends.preview_store) backends.preview_store->evict_stale(cache_lifetime());
    flush_usage_delta();
}

}  // namespace kavelon_app
