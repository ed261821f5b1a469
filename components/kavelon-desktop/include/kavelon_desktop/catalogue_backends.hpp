#pragma once
// The tag, edit-recipe, photo-key and reject-mark backends over the shared
// catalogue,
// built from the one open result every catalogue backend shares. When the
// catalogue did not open, every call of each answers that open error.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "kavelon_app/backends/photo_key_backend.hpp"
#include "kavelon_desktop/database_backend.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_tags/mark_store.hpp"
#include "kavelon_tags/tag_backend.hpp"

namespace kavelon_desktop {

// The setting that remembers the highest "tag-n" number ever deleted, so
// that number is never issued again after a restart.
inline constexpr std::string_view DELETED_TAG_NUMBER_KEY = "tag_ids_deleted";

class DesktopTags final : public kavelon_tags::TagBackend {
public:
    explicit DesktopTags(SharedCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

    std::expected<kavelon_tags::StoredTags, std::string> load() override;
    std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag& tag) override;
    std::expected<void, std::string> delete_tag(const kavelon_domain::TagId& id) override;
    std::expected<void, std::string> assign(std::span<const kavelon_domain::PhotoId> photos,
                                            std::span<const kavelon_domain::TagId> tags) override;
    std::expected<void, std::string> unassign(std::span<const kavelon_domain::PhotoId> photos,
                                              std::span<const kavelon_domain::TagId> tags) override;
    std::expected<std::uint64_t, std::string> highest_tag_number() override;

private:
    SharedCatalogue catalogue_;
};

class DesktopEdits final : public kavelon_edit::edit_store::EditBackend {
public:
    explicit DesktopEdits(SharedCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

    std::expected<std::optional<kavelon_domain::EditRecipeRecord>, std::string> load(
        const kavelon_domain::PhotoId& photo) override;
    std::expected<std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>>,
                  std::string>
    load_all() override;
    std::expected<void, std::string> save(const kavelon_domain::PhotoId& photo,
                                          const kavelon_domain::EditRecipeRecord& record) override;
    std::expected<void, std::string> remove(const kavelon_domain::PhotoId& photo) override;

private:
    SharedCatalogue catalogue_;
};

class DesktopKeys final : public kavelon_app::PhotoKeyBackend {
public:
    explicit DesktopKeys(SharedCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

    std::expected<std::vector<kavelon_app::PhotoFingerprint>, std::string> fingerprints() override;
    std::expected<void, std::string> remember(std::span<const kavelon_app::PhotoFingerprint> rows) override;
    std::expected<void, std::string> forget(std::span<const kavelon_domain::PhotoId> photos) override;
    std::expected<void, std::string> rekey(std::span<const kavelon_app::MovePair> pairs) override;

private:
    SharedCatalogue catalogue_;
};

struct CatalogueBackends {
    std::shared_ptr<DesktopTags> tags;
    std::shared_ptr<DesktopEdits> edits;
    std::shared_ptr<DesktopKeys> keys;
    // The reject marks under `deletion_queue` of the catalogue's settings.
    std::shared_ptr<kavelon_tags::MarkStore> marks;
};

CatalogueBackends make_catalogue_backends(const SharedCatalogue& catalogue);

}  // namespace kavelon_desktop
