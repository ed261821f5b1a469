#include "kavelon_app/site/site_content.hpp"

#include <charconv>

#include "kavelon_base/unicode.hpp"

namespace kavelon_app {

namespace site {

namespace {

constexpr std::string_view PLATFORM = "linux-x86_64";

std::optional<std::uint64_t> number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    text = kavelon_base::trim_white_space(text);
    while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    text = text.substr(0, text.find_first_of("-+"));
    std::uint64_t parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        const auto value = number(part);
        if (!value) return std::nullopt;
        parts[i] = *value;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return Version{parts[0], parts[1], parts[2]};
}

std::optional<std::string> download_target(const Release& release) {
    for (const ReleaseAsset& asset : release.downloads) {
        if (asset.platform == PLATFORM) return asset.url;
    }
    if (release.download_url) return release.download_url;
    return release.notes_url;
}

}  // namespace site

// The site client that fetches releases is not part of this build; a backend
// alone cannot answer, so the check settles as unavailable.
void UpdateChecker::start(const SiteBackend*) {
    if (running()) return;
    release_.reset();
    status_ = UpdateStatus::Unavailable;
}

void UpdateChecker::take_release(site::Release release, std::string_view running_version) {
    const auto ours = site::parse_version(running_version);
    const auto theirs = site::parse_version(release.version);
    if (ours && theirs && *theirs > *ours) {
        release_ = std::move(release);
        status_ = UpdateStatus::NewVersion;
    } else {
        release_.reset();
        status_ = UpdateStatus::UpToDate;
    }
}

void UpdateChecker::reset() {
    if (running()) return;
    release_.reset();
    status_ = UpdateStatus::Idle;
}

void AboutTextLoader::start(const SiteBackend*, std::string_view language) {
    if (running() && language_ == language) return;
    language_ = std::string(language);
    text_.clear();
    status_ = AboutStatus::Failed;
}

void AboutTextLoader::reset() {
    if (running()) return;
    status_ = AboutStatus::NotRequested;
    language_.reset();
    text_.clear();
}

}  // namespace kavelon_app
