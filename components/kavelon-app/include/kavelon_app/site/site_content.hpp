#pragma once
// What the About window and the toolbar show of the product's site: the
// release check and the about text. Each request runs on a detached thread
// through the site backend and answers over a one-message channel that the
// frame polls; without a backend both settle at once on their failure
// states.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kavelon_app/backends/site_backend.hpp"
#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"

namespace kavelon_app {

namespace site {

using Version = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

// "1.507.0", " v1.508 ", "2", "1.2.3-rc1": major, minor, patch; a missing
// minor or patch counts 0; nothing for anything else.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);
// The asset for "linux-x86_64", else the download link, else the notes.
[[nodiscard]] std::optional<std::string> download_target(const Release& release);

// The base addresses of an endpoints text: one a line, blank and "#" lines
// dropped, not validated here.
[[nodiscard]] std::vector<std::string> default_hosts(std::string_view text);
// The compiled-in endpoints text (a build setting: the product's https
// address in release builds, a loopback one in test builds).
[[nodiscard]] std::string_view endpoints_text();
// The product site's public address: the primary line of that text.
[[nodiscard]] std::string site_address();

}  // namespace site

enum class UpdateStatus : std::uint8_t { Idle, Checking, UpToDate, NewVersion, Unavailable };

class UpdateChecker {
public:
    [[nodiscard]] UpdateStatus status() const { return status_; }
    // The release of a NewVersion state.
    [[nodiscard]] const std::optional<site::Release>& release() const { return release_; }
    [[nodiscard]] bool running() const { return receiver_.has_value(); }

    // Unless a check runs. Without a backend the state is Unavailable at once.
    void start(std::shared_ptr<SiteBackend> backend, const std::vector<std::string>& hosts,
               std::shared_ptr<kavelon_base::Repainter> repainter);
    // Takes a finished check's answer without waiting.
    void poll();
    // A release the site gave: NewVersion when it is newer than `running`.
    void take_release(site::Release release, std::string_view running);
    // Forgets a settled state; a running check is left alone.
    void reset();

private:
    using Answer = std::expected<site::Release, std::string>;
    UpdateStatus status_ = UpdateStatus::Idle;
    std::optional<site::Release> release_;
    std::optional<kavelon_base::Receiver<Answer>> receiver_;
};

enum class AboutStatus : std::uint8_t { NotRequested, Loading, Ready, Failed };

class AboutTextLoader {
public:
    [[nodiscard]] AboutStatus status() const { return status_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool running() const { return receiver_.has_value(); }
    [[nodiscard]] const std::optional<std::string>& language() const { return language_; }

    // In the interface language's code ("ru" or "en"). A load for another
    // language replaces a running one, whose answer is then dropped.
    void start(std::shared_ptr<SiteBackend> backend, const std::vector<std::string>& hosts, std::string_view language,
               std::shared_ptr<kavelon_base::Repainter> repainter);
    void poll();
    void reset();

private:
    using Answer = std::expected<std::string, std::string>;
    AboutStatus status_ = AboutStatus::NotRequested;
    std::optional<std::string> language_;
    std::string text_;
    std::optional<kavelon_base::Receiver<Answer>> receiver_;
};

// The outcome of the last usage report sent in this run.
enum class ReportOutcome : std::uint8_t { NoAttempt, Sent, Failed };

namespace site {

// Tries at most this often from the frame; a deletion batch does not wait.
inline constexpr std::chrono::seconds REPORT_INTERVAL{20};

// Nothing when the site confirmed the report, else why not.
using ReportAnswer = std::expected<void, std::string>;
using ReportReceiver = kavelon_base::Receiver<ReportAnswer>;

// Starts one send on a detached thread; without a backend the report is
// dropped and nothing comes back.
[[nodiscard]] std::optional<ReportReceiver> spawn_report(std::shared_ptr<SiteBackend> backend,
                                                         const std::vector<std::string>& hosts, UsageReport report);

}  // namespace site

}  // namespace kavelon_app
