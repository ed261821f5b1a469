#pragma once
// Copies, links or renders a list of frames into a folder on a background
// thread, never overwriting, and reports once at the end.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base/repaint.hpp"
#include "kavelon_export/copy_item.hpp"
#include "kavelon_export/single_report.hpp"

namespace kavelon_export {

struct RoutingCopyReport {
    std::vector<std::string> errors;  // "{subject}: {error}", in item order
    std::optional<std::filesystem::path> folder;  // of the first item that placed or found a file
    std::size_t copied = 0;
    std::size_t linked = 0;
    std::size_t edited = 0;
    std::size_t outside = 0;   // local files outside the source root
    std::size_t existing = 0;  // targets already there, kept
    friend bool operator==(const RoutingCopyReport&, const RoutingCopyReport&) = default;
};

struct RoutingCopyJob {
    std::vector<RoutingCopyItem> items;
    std::filesystem::path root;  // the destination folder
    std::optional<std::filesystem::path> source_root;  // local files outside it are not copied
    bool links = false;          // relative links instead of copies of local originals
    std::uint8_t quality = 92;   // JPEG quality of edited copies
};

namespace routing {
// A local path or a "yadisk://" one read through the registry.
[[nodiscard]] bool is_remote_source(std::string_view source);
[[nodiscard]] bool any_remote(const std::vector<RoutingCopyItem>& items);
// The whole job on the calling thread; `cancel` is read before each item.
RoutingCopyReport run_copy(const RoutingCopyJob& job, const std::atomic<bool>& cancel);
}  // namespace routing

// Held by the UI thread while a copy runs.
class RoutingCopySession {
public:
    static RoutingCopySession spawn(RoutingCopyJob job, std::shared_ptr<kavelon_base::Repainter> ui);

    // Non-blocking: the report once, or "The export ended unexpectedly"
    // once when the worker ended without one; then nothing.
    std::optional<RoutingCopyReport> poll() { return reports_.poll(); }

    [[nodiscard]] const std::shared_ptr<std::atomic<bool>>& cancel() const { return cancel_; }
    [[nodiscard]] bool finished() const { return reports_.finished(); }
    // At least one item reads a remote frame.
    [[nodiscard]] bool remote() const { return remote_; }

private:
    RoutingCopySession(SingleReport<RoutingCopyReport> reports, std::shared_ptr<std::atomic<bool>> cancel,
                       bool remote)
        : reports_(std::move(reports)), cancel_(std::move(cancel)), remote_(remote) {}

    SingleReport<RoutingCopyReport> reports_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool remote_ = false;
};

}  // namespace kavelon_export
