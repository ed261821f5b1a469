#pragma once
// The application's side of stored edits: writing the recipes a view hands
// back, reading the one that still fits a file, and the gallery's edited
// markers, which any cell can ask for every frame. UI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_edit {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_domain::ResourceVersion;

// One frame's recipe as the compare view, the single editor or the viewer
// hands it back.
struct FrameRecipe {
    PhotoId id;
    std::filesystem::path path;             // the frame's file
    std::optional<ResourceVersion> remote;  // the gallery's version of a cloud file
    EditRecipe recipe;
};

// The item's current version: its remote revision key, else the stamp of
// its local file; none for neither. Reads the file's metadata.
std::optional<std::string> current_version(const kavelon_gallery::GalleryItem& item);
// The same as the listing saw it: a local file scanned with its time needs
// no read, which keeps a large gallery's installation off the disk.
std::optional<std::string> listed_version(const kavelon_gallery::GalleryItem& item);

class StoredEdits {
public:
    explicit StoredEdits(std::shared_ptr<edit_store::EditBackend> backend = {})
        : backend_(std::move(backend)) {}

    void attach_backend(std::shared_ptr<edit_store::EditBackend> backend) { backend_ = std::move(backend); }
    [[nodiscard]] bool has_backend() const { return backend_ != nullptr; }

    // The identity removes a frame's row; any other recipe is stored
    // normalised with the current version of its source, and a frame whose
    // version cannot be read is not stored. Each frame's marker follows.
    // Gives the status text when something was not stored.
    [[nodiscard]] std::optional<i18n::Message> persist_recipes(std::span<const FrameRecipe> frames);

    // The stored recipe when it was made on `version`, the identity
    // included: what the compare view, the single editor and the viewer
    // open with. A load error counts as no record.
    [[nodiscard]] std::optional<EditRecipe> recipe_made_on(const PhotoId& photo,
                                                           const std::optional<std::string>& version) const;
    // The same for the current version of the file, and never the identity:
    // edited copies for export and delivery, and the edited marker.
    [[nodiscard]] std::optional<EditRecipe> stored_recipe(const PhotoId& photo,
                                                          const std::filesystem::path& path,
                                                          const std::optional<ResourceVersion>& remote) const;

    // Rebuilds the markers from one read of every record when a gallery is
    // installed, against the versions the listing saw; a failed read leaves
    // every frame unmarked. Gives every photo with a stored recipe other
    // than the identity, of any version.
    std::unordered_set<PhotoId> refresh_edited(const kavelon_gallery::Gallery& gallery);
    // Brings one photo's marker in line with its stored recipe.
    void sync_edited(const PhotoId& photo, const std::filesystem::path& path,
                     const std::optional<ResourceVersion>& remote);
    void clear_edited();

    [[nodiscard]] bool is_edited(const PhotoId& photo) const { return edited_.contains(photo); }
    // Quarter turns of an edited photo's recipe.
    [[nodiscard]] std::optional<std::uint8_t> rotation(const PhotoId& photo) const;
    [[nodiscard]] std::size_t edited_count() const { return edited_.size(); }
    // Grows with every change of the markers.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }

private:
    void mark(const PhotoId& photo, const std::optional<EditRecipe>& recipe);

    std::shared_ptr<edit_store::EditBackend> backend_;
    std::unordered_map<PhotoId, std::uint8_t> edited_;
    std::uint64_t revision_ = 0;
};

}  // namespace kavelon_edit
