#pragma once
// Stored edits: each photo's recipe lives in the catalogue with the version
// stamp of the source file it was made on, and counts only while the source
// is still that version.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/edits/recipe_record.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/remote.hpp"

namespace kavelon_edit::edit_store {

using kavelon_domain::EditRecipeRecord;
using kavelon_domain::PhotoId;

// Implemented by the desktop program over the catalogue; without one,
// nothing is loaded or saved. Called on the UI thread, one statement each;
// errors are display texts.
class EditBackend {
public:
    virtual ~EditBackend() = default;

    // None when the photo has no row.
    virtual std::expected<std::optional<EditRecipeRecord>, std::string> load(const PhotoId& photo) = 0;
    virtual std::expected<std::vector<std::pair<PhotoId, EditRecipeRecord>>, std::string> load_all() = 0;
    // Creates or replaces the photo's row.
    virtual std::expected<void, std::string> save(const PhotoId& photo, const EditRecipeRecord& record) = 0;
    // No error when there was no row.
    virtual std::expected<void, std::string> remove(const PhotoId& photo) = 0;
};

// "{size}:{nanoseconds since the epoch to the modification time}". None
// when the metadata cannot be read or the time lies before the epoch:
// never a made-up stamp.
std::optional<std::string> local_source_version(const std::filesystem::path& path);
// The same stamp of a size and a modification time already read.
std::string local_version_of(std::uint64_t size, std::int64_t modified_nanos);

// The revision key of a remote version when there is one, else the local
// stamp of `path`.
std::optional<std::string> source_version(const std::filesystem::path& path,
                                          const std::optional<kavelon_domain::ResourceVersion>& remote);

}  // namespace kavelon_edit::edit_store
