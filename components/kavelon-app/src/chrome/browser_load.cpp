#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::session {

namespace {

using Kind = kavelon_local::LocalSourceError::Kind;

// The refusal of a folder the thread could not make, or nothing when it
// was made (or none was asked for).
std::optional<i18n::Message> create_first(const BrowserLoad& load) {
    if (!load.create) return std::nullopt;
    const std::string_view name = kavelon_base::trim_white_space(*load.create);
    if (!kavelon_local::browse::is_plain_subdirectory_name(name)) {
        return i18n::Message(i18n::keys::a_folder_name_cannot_contain_path_separators);
    }
    const auto made = kavelon_local::browse::create_subdirectory(load.path, name);
    if (made) return std::nullopt;
    if (made.error().kind == Kind::AlreadyExists) {
        return i18n::Message(i18n::keys::a_folder_with_that_name_already_exists);
    }
    return i18n::Message(i18n::keys::could_not_create_the_folder_error,
                           {{"error", i18n::Arg::text(made.error().message())}});
}

std::filesystem::path first_existing(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        if (folders::is_existing_folder(candidate)) return candidate;
    }
    return "/";
}

BrowserResult list(const BrowserLoad& load, bool show_hidden) {
    BrowserResult result{kavelon_local::DirectoryListing{}, load.generation, std::nullopt, std::nullopt};
    if (auto refused = create_first(load)) {
        result.outcome = std::unexpected(std::move(*refused));
    } else if (auto listing = kavelon_local::browse::list_directory_entries(load.path, show_hidden)) {
        result.outcome = std::move(*listing);
    } else {
        result.outcome = std::unexpected(i18n::Message::verbatim(listing.error().message()));
    }
    // Probing places can block for seconds, so never on the UI thread.
    if (load.resolve_shortcuts) result.shortcuts = kavelon_local::browse::browser_shortcuts();
    return result;
}

}  // namespace

BrowserResult run_browser_load(const BrowserLoad& load, bool show_hidden) {
    if (load.start_candidates.empty()) return list(load, show_hidden);
    // A hung network mount among the candidates holds this thread, not the frame.
    BrowserLoad started = load;
    started.path = first_existing(load.start_candidates);
    BrowserResult result = list(started, show_hidden);
    result.start = std::move(started.path);
    return result;
}

}  // namespace kavelon_app::session
