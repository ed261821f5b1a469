#pragma once
// The ZIP export to a local file and the ZIP upload to Disk, as the frame
// reaches them. Both run their jobs on threads of their own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_app {

enum class ArchiveTarget : std::uint8_t { LocalFile = 0, Disk = 1 };

// Where a finished archive went: the local file, or the path on Disk as the
// caller gave it.
struct ArchiveDestination {
    ArchiveTarget target = ArchiveTarget::LocalFile;
    std::string path;

    friend bool operator==(const ArchiveDestination&, const ArchiveDestination&) = default;
};

// What a finished archive export wrote.
struct ArchiveSummary {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> skipped;  // entries left out
    ArchiveDestination destination;
};

// A summary, or the error text of a failed export.
using ArchiveResult = std::expected<ArchiveSummary, std::string>;

// One frame handed to the archive backends.
struct ArchiveEntry {
    std::string source;  // local path, or "yadisk://…" for a Disk frame
    std::string name;    // inside the archive; an edited copy's own name
    std::string folder;  // "/"-separated, empty for the top level
    std::optional<kavelon_domain::EditRecipe> recipe;
    bool edited = false;
    std::uint8_t jpeg_quality = 92;
};

class ArchiveBackend {
public:
    virtual ~ArchiveBackend() = default;
    // UI thread, blocking: the save dialog, opened in `folder` when one is
    // given; nothing when cancelled.
    virtual std::optional<std::filesystem::path> choose_destination(
        const std::string& suggested_name, const std::optional<std::filesystem::path>& folder) = 0;
    // Starts writing on a thread of its own; the busy text while a run's
    // result has not been taken.
    virtual std::expected<void, std::string> start(const std::filesystem::path& destination,
                                                   std::vector<ArchiveEntry> entries) = 0;
    // Sets the cancel flag of a running export and returns at once; the job
    // stops at its next safe point and removes its partial output.
    virtual void shutdown() = 0;
    // Once, the result of the export that finished; none before.
    virtual std::optional<ArchiveResult> take_result() { return std::nullopt; }
};

class DiskArchiveBackend {
public:
    virtual ~DiskArchiveBackend() = default;
    virtual std::expected<void, std::string> start(const std::string& disk_path, std::vector<ArchiveEntry> entries) = 0;
    // As ArchiveBackend::shutdown, for a running upload.
    virtual void shutdown() = 0;
    virtual std::optional<ArchiveResult> take_result() { return std::nullopt; }
};

}  // namespace kavelon_app
