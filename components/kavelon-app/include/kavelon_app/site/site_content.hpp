#pragma once
// What the About window and the toolbar show of the product's site: the
// release check and the about text. The requests themselves go through the
// site backend; without one both settle at once on their failure states.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kavelon_app/backends/site_backend.hpp"

namespace kavelon_app {

// Public address of the product's site; the downloads page is beneath it.
inline constexpr std::string_view SITE_ADDRESS = "https://kavelon.example";

namespace site {

struct ReleaseAsset {
    std::string platform;
    std::string file;
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;

    friend bool operator==(const ReleaseAsset&, const ReleaseAsset&) = default;
};

struct Release {
    std::string version;
    std::vector<ReleaseAsset> downloads;
    std::optional<std::string> notes_url;
    std::optional<std::string> download_url;

    friend bool operator==(const Release&, const Release&) = default;
};

using Version = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

// "1.507.0", " v1.508 ", "2", "1.2.3-rc1": major, minor, patch; a missing
// minor or patch counts 0; nothing for anything else.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);
// The asset for "linux-x86_64", else the download link, else the notes.
[[nodiscard]] std::optional<std::string> download_target(const Release& release);

}  // namespace site

enum class UpdateStatus : std::uint8_t { Idle, Checking, UpToDate, NewVersion, Unavailable };

class UpdateChecker {
public:
    [[nodiscard]] UpdateStatus status() const { return status_; }
    // The release of a NewVersion state.
    [[nodiscard]] const std::optional<site::Release>& release() const { return release_; }
    [[nodiscard]] bool running() const { return status_ == UpdateStatus::Checking; }

    // Unless a check runs. Without a backend that can answer the state is
    // Unavailable at once.
    void start(const SiteBackend* backend);
    // Takes a finished check's answer without waiting.
    void poll() {}
    // A release the site gave: NewVersion when it is newer than `running`.
    void take_release(site::Release release, std::string_view running);
    // Forgets a settled state; a running check is left alone.
    void reset();

private:
    UpdateStatus status_ = UpdateStatus::Idle;
    std::optional<site::Release> release_;
};

enum class AboutStatus : std::uint8_t { NotRequested, Loading, Ready, Failed };

class AboutTextLoader {
public:
    [[nodiscard]] AboutStatus status() const { return status_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool running() const { return status_ == AboutStatus::Loading; }

    // In the interface language's code ("ru" or "en").
    void start(const SiteBackend* backend, std::string_view language);
    void poll() {}
    void reset();

private:
    AboutStatus status_ = AboutStatus::NotRequested;
    std::optional<std::string> language_;
    std::string text_;
};

// The outcome of the last usage report sent in this run.
enum class ReportOutcome : std::uint8_t { NoAttempt, Sent, Failed };

}  // namespace kavelon_app
