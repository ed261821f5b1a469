#pragma once
// The ZIP export to a local file and the ZIP upload to Disk, as the frame
// reaches them. Both run their jobs on threads of their own.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kavelon_app {

// What a finished archive export wrote.
struct ArchiveSummary {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> skipped;  // entries left out
};

// A summary, or the error text of a failed export.
using ArchiveResult = std::expected<ArchiveSummary, std::string>;

class ArchiveBackend {
public:
    virtual ~ArchiveBackend() = default;
    // Sets the cancel flag of a running export and returns at once; the job
    // stops at its next safe point and removes its partial output.
    virtual void shutdown() = 0;
    // Once, the result of the export that finished; none before.
    virtual std::optional<ArchiveResult> take_result() { return std::nullopt; }
};

class DiskArchiveBackend {
public:
    virtual ~DiskArchiveBackend() = default;
    // As ArchiveBackend::shutdown, for a running upload.
    virtual void shutdown() = 0;
    virtual std::optional<ArchiveResult> take_result() { return std::nullopt; }
};

}  // namespace kavelon_app
