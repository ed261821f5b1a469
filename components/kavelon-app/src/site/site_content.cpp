/*
 * Turns the embedded endpoint text and release data into hosts, versions and download targets, and
 * runs the update check and the about-text load in the background. In both loaders, start() hands
 * a backend call to run_detached and keeps the receiver, and poll() later takes the answer without
 * blocking and turns it into a status. A missing backend, a failed call and a channel closed
 * without an answer all end in the same failure status.
 */
#include "kavelon_app/site/site_content.hpp"

#include <charconv>

#include "kavelon_app/app.hpp"
#include "kavelon_app/embedded.hpp"
#include "kavelon_base/unicode.hpp"
#include "site/detached_call.hpp"

namespace kavelon_app {

namespace site {

namespace {

constexpr std::string_view PLATFORM = "linux-x86_64";

// The whole part has to be digits: an empty part, "1a", "+1" or a value too large for 64 bits
// gives nullopt, because from_chars must both succeed and stop exactly at the end.
std::optional<std::uint64_t> number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

// " v1.4.2-rc1 " becomes {1, 4, 2} and "1.4" becomes {1, 4, 0}. "1." fails on its empty second
// part, while anything after a third dot is ignored. With the suffix cut off, a pre-release parses
// the same as its release.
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

std::vector<std::string> default_hosts(std::string_view text) {
    std::vector<std::string> hosts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Moves on before the line is judged, so the continue below cannot see the same line
        // again.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = kavelon_base::trim_white_space(line);
        // A '#' starts a comment only at the front of a line; later in the line it stays part of
        // the host.
        if (line.empty() || line.front() == '#') continue;
        hosts.emplace_back(line);
    }
    return hosts;
}

std::string_view endpoints_text() { return embedded::as_text(embedded::site_endpoints_conf()); }

std::string site_address() {
    const auto hosts = default_hosts(endpoints_text());
    return hosts.empty() ? std::string() : hosts.front();
}

// The first asset for PLATFORM wins, then the general download, and the release notes are the last
// resort.
std::optional<std::string> download_target(const Release& release) {
    for (const ReleaseAsset& asset : release.downloads) {
        if (asset.platform == PLATFORM) return asset.url;
    }
    if (release.download_url) return release.download_url;
    return release.notes_url;
}

}  // namespace site

void UpdateChecker::start(std::shared_ptr<SiteBackend> backend, const std::vector<std::string>& hosts,
                          std::shared_ptr<kavelon_base::Repainter> repainter) {
    if (running()) return;
    // A new check forgets the earlier find, so no old release is left beside the new status.
    release_.reset();
    if (!backend) {
        status_ = UpdateStatus::Unavailable;
        return;
    }
    // The closure holds its own copy of the hosts and a share in the backend, since the detached
    // thread may outlive the caller's arguments.
    receiver_ = run_detached<Answer>([backend = std::move(backend), hosts] { return backend->fetch_release(hosts); },
                                     std::move(repainter));
    status_ = UpdateStatus::Checking;
}

void UpdateChecker::poll() {
    if (!receiver_) return;
    auto answer = receiver_->try_recv();
    // Empty means the call is still at work. Another error means the channel ended without an
    // answer, and that goes on to the failure branch.
    if (!answer && answer.error() == kavelon_base::RecvError::Empty) return;
    receiver_.reset();
    // Two checks: the outer one says an answer arrived, the inner one that the backend call
    // succeeded.
    if (answer && *answer) {
        take_release(std::move(**answer), PROGRAM_VERSION);
    } else {
        release_.reset();
        status_ = UpdateStatus::Unavailable;
    }
}

// Only a strictly greater version counts as new. Equal versions, and a version that does not parse
// on either side, end as UpToDate.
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

void AboutTextLoader::start(std::shared_ptr<SiteBackend> backend, const std::vector<std::string>& hosts,
                            std::string_view language, std::shared_ptr<kavelon_base::Repainter> repainter) {
    // A load for the same language is left to finish; a load for another one is replaced below.
    if (running() && language_ == language) return;
    language_ = std::string(language);
    text_.clear();
    if (!backend) {
        receiver_.reset();
        status_ = AboutStatus::Failed;
        return;
    }
    // Replacing the receiver drops a load for another language: its late
    // answer finds the channel closed.
    receiver_ = run_detached<Answer>(
        [backend = std::move(backend), hosts, code = std::string(language)] { return backend->fetch_about(hosts, code); },
        std::move(repainter));
    status_ = AboutStatus::Loading;
}

void AboutTextLoader::poll() {
    if (!receiver_) return;
    auto answer = receiver_->try_recv();
    if (!answer && answer.error() == kavelon_base::RecvError::Empty) return;
    receiver_.reset();
    if (answer && *answer) {
        text_ = std::move(**answer);
        status_ = AboutStatus::Ready;
    } else {
        text_.clear();
        status_ = AboutStatus::Failed;
    }
}

void AboutTextLoader::reset() {
    if (running()) return;
    status_ = AboutStatus::NotRequested;
    language_.reset();
    text_.clear();
}

}  // namespace kavelon_app
