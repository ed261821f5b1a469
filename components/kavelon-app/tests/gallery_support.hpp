#pragma once
// Galleries made up in memory and catalogue fakes that write what they are
// asked into the shared journal, for the gallery state's tests.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_app/backends/photo_key_backend.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_tags/mark_store.hpp"
#include "kavelon_tags/tag_backend.hpp"
#include "support.hpp"

namespace app_test {

using kavelon_domain::PhotoId;
using kavelon_gallery::Gallery;
using kavelon_gallery::GalleryItem;

// The text pointers are borrowed and only need to live through the make_item call. The id must not
// be null, since it also stands in for a missing name.
struct ItemSeed {
    const char* id;
    const char* name = nullptr;  // the id when none
    std::int64_t taken = 0;      // seconds
    std::optional<kavelon_domain::Dimensions> size = std::nullopt;
};

inline GalleryItem make_item(const ItemSeed& seed) {
    GalleryItem item;
    item.id = PhotoId(seed.id);
    // {"p1"} gives the name "p1" and the path /photos/p1, while {"p1", "a.jpg"} gives
    // /photos/a.jpg. The path follows the name, not the id, and no file is created.
    item.name = seed.name != nullptr ? seed.name : seed.id;
    item.taken_at.timestamp = kavelon_domain::Timestamp(seed.taken);
    item.dimensions = seed.size;
    item.media_path = std::filesystem::path("/photos") / item.name;
    return item;
}

// Items in the given order (not sorted).
inline Gallery make_gallery(std::initializer_list<ItemSeed> seeds) {
    Gallery g;
    for (const auto& seed : seeds) g.items.push_back(make_item(seed));
    return g;
}

// Turns positions into readable ids: over a, b, c the order {2, 0} gives "c", "a". Positions are
// not range-checked, so each must be below items.size().
inline std::vector<std::string> ids_at(const Gallery& g, const std::vector<std::size_t>& order) {
    std::vector<std::string> out;
    for (const std::size_t i : order) out.push_back(g.items[i].id.text());
    return out;
}

inline std::vector<PhotoId> photo_ids(std::initializer_list<const char*> texts) {
    std::vector<PhotoId> out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

class JournalEdits final : public kavelon_edit::edit_store::EditBackend {
public:
    explicit JournalEdits(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    // A sorted map, so load_all returns the rows in the order of their ids, whatever order they
    // were saved in.
    std::map<PhotoId, kavelon_domain::EditRecipeRecord> rows;
    // Only load_all can be made to fail; the other calls succeed whatever is set here.
    std::optional<std::string> fail_load_all;

    std::expected<std::optional<kavelon_domain::EditRecipeRecord>, std::string> load(
        const PhotoId& p) override {
        journal_->add("edits.load " + p.text());
        const auto found = rows.find(p);
        // No row is a successful answer with an empty optional, which a caller must tell apart
        // from an error.
        if (found == rows.end()) return std::optional<kavelon_domain::EditRecipeRecord>{};
        return std::optional(found->second);
    }
    std::expected<std::vector<std::pair<PhotoId, kavelon_domain::EditRecipeRecord>>, std::string> load_all()
        override {
        journal_->add("edits.load_all");
        if (fail_load_all) return std::unexpected(*fail_load_all);
        return std::vector<std::pair<PhotoId, kavelon_domain::EditRecipeRecord>>(rows.begin(), rows.end());
    }
    std::expected<void, std::string> save(const PhotoId& p,
                                          const kavelon_domain::EditRecipeRecord& r) override {
        journal_->add("edits.save " + p.text());
        rows[p] = r;
        return {};
    }
    std::expected<void, std::string> remove(const PhotoId& p) override {
        journal_->add("edits.remove " + p.text());
        // Erasing an id that has no row changes nothing and still reports success.
        rows.erase(p);
        return {};
    }

private:
    std::shared_ptr<Journal> journal_;
};

// The fingerprint index with tags and recipes kept beside it, so a re-key
// can be checked row by row.
class JournalKeys final : public kavelon_app::PhotoKeyBackend {
public:
    explicit JournalKeys(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::map<PhotoId, kavelon_domain::MediaFingerprint> rows;
    // Looked at after the journal entry and before any change, so a refused call is logged but
    // leaves rows as they were. A set text keeps failing its call until the test resets it.
    std::optional<std::string> fail_fingerprints, fail_rekey, fail_remember, fail_forget;
    // One inner vector for each accepted call, so a test sees both the pairs and how they were
    // batched. A refused call adds nothing.
    std::vector<std::vector<kavelon_app::MovePair>> rekeys;
    std::shared_ptr<JournalEdits> recipes;  // re-keyed along with the fingerprints when set

    std::expected<std::vector<kavelon_app::PhotoFingerprint>, std::string> fingerprints() override {
        journal_->add("keys.fingerprints");
        if (fail_fingerprints) return std::unexpected(*fail_fingerprints);
        return std::vector<kavelon_app::PhotoFingerprint>(rows.begin(), rows.end());
    }
    std::expected<void, std::string> remember(std::span<const kavelon_app::PhotoFingerprint> add) override {
        journal_->add("keys.remember " + std::to_string(add.size()));
        if (fail_remember) return std::unexpected(*fail_remember);
        // A photo that is already known gets the new fingerprint in place of the old one.
        for (const auto& [id, fp] : add) rows.insert_or_assign(id, fp);
        return {};
    }
    std::expected<void, std::string> forget(std::span<const PhotoId> ids) override {
        journal_->add("keys.forget " + std::to_string(ids.size()));
        if (fail_forget) return std::unexpected(*fail_forget);
        for (const auto& id : ids) rows.erase(id);
        return {};
    }
    std::expected<void, std::string> rekey(std::span<const kavelon_app::MovePair> pairs) override {
        journal_->add("keys.rekey " + std::to_string(pairs.size()));
        if (fail_rekey) return std::unexpected(*fail_rekey);
        rekeys.emplace_back(pairs.begin(), pairs.end());
        // Pairs are applied one after another, so a later pair sees the result of an earlier one:
        // with a row only under a, the pairs a to b and b to c leave it under c.
        for (const auto& [from, to] : pairs) {
            move_row(rows, from, to);
            if (recipes) move_row(recipes->rows, from, to);
        }
        return {};
    }

private:
    // A row already stored under the new id wins: try_emplace leaves it alone, and the old row is
    // erased either way. The two ids must differ, or the erase would remove the row that was meant
    // to stay. Without a row under the old id nothing happens.
    template <class Map>
    static void move_row(Map& map, const PhotoId& from, const PhotoId& to) {
        const auto found = map.find(from);
        if (found == map.end()) return;
        map.try_emplace(to, found->second);
        map.erase(from);
    }

    std::shared_ptr<Journal> journal_;
};

class JournalMarks final : public kavelon_tags::MarkStore {
public:
    explicit JournalMarks(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::vector<PhotoId> stored;

    std::expected<std::vector<PhotoId>, std::string> load() override {
        journal_->add("marks.load");
        return stored;
    }
    std::expected<void, std::string> save(std::span<const PhotoId> ids) override {
        journal_->add("marks.save " + std::to_string(ids.size()));
        // Each save replaces the whole list and keeps the order given; nothing is merged with
        // earlier marks.
        stored.assign(ids.begin(), ids.end());
        return {};
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Tags as the store keeps them: loaded once when attached.
class MemoryTags final : public kavelon_tags::TagBackend {
public:
    // Fill this before the store is attached. The write methods below accept their input and leave
    // it unchanged, so the effect of a change has to be looked for in the catalogue, not here.
    kavelon_tags::StoredTags stored;

    std::expected<kavelon_tags::StoredTags, std::string> load() override { return stored; }
    std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag&) override { return {}; }
    std::expected<void, std::string> delete_tag(const kavelon_domain::TagId&) override { return {}; }
    std::expected<void, std::string> assign(std::span<const PhotoId>,
                                            std::span<const kavelon_domain::TagId>) override {
        return {};
    }
    std::expected<void, std::string> unassign(std::span<const PhotoId>,
                                              std::span<const kavelon_domain::TagId>) override {
        return {};
    }
    std::expected<std::uint64_t, std::string> highest_tag_number() override {
        // Reported as the test set it, not worked out from the stored tags.
        return stored.highest_tag_number;
    }
};

// A store holding one tag "tag-1" ("Keep") on these photos.
inline std::shared_ptr<MemoryTags> tagged_store(std::initializer_list<const char*> photos) {
    auto store = std::make_shared<MemoryTags>();
    // The parse result is dereferenced unchecked, so the name must be one that TagName accepts.
    store->stored.tags.push_back(kavelon_domain::Tag{
        kavelon_domain::TagId("tag-1"), *kavelon_domain::TagName::parse("Keep"), {}, 0, true});
    for (const char* p : photos)
        store->stored.assignments.emplace_back(PhotoId(p), kavelon_domain::TagId("tag-1"));
    // Kept in step with the "tag-1" above; a further tag added here would need this raised as
    // well.
    store->stored.highest_tag_number = 1;
    return store;
}

}  // namespace app_test
