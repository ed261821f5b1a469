/*
 * Lets viewer tests play the part of the preview loader, the preview cache and the tag store. The
 * fixture and its loader share one LoaderLog, so a test can still read requests and script answers
 * after the application owns the loader. A message goes from deliver into the log's queue and
 * leaves it through drain, while apply and ensure run the application's preview steps inside a
 * headless frame. The cache and tag fakes at the end answer with success or with nothing found,
 * and leave only records of selected calls.
 */
#pragma once
// Fakes of the viewer's tests: a preview loader that records its calls and
// hands out scripted tiers, and a gallery of made-up frames.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kavelon_app/viewer/preview_loader.hpp"
#include "gallery_support.hpp"
#include "kavelon_tags/tag_backend.hpp"
#include "support.hpp"

namespace viewer_test {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_preview::PreviewMessage;
using kavelon_preview::PreviewSize;

// What the loader was asked, shared with the test after the application
// took ownership of the loader.
struct LoaderLog {
    std::vector<kavelon_preview::Request> requests;  // accepted or not
    std::vector<std::string> forgotten;
    // Messages queued for the next drain, oldest first. A drain empties the queue, so each message
    // is handed out once.
    std::deque<PreviewMessage> waiting;
    // The answer that request gives. A test may switch it at any time; a refusal does not stop the
    // request from being recorded.
    bool accept = true;
};

// Holds no state beyond the shared log, so changing the log between calls changes the loader at
// once.
class FakeLoader final : public kavelon_app::ViewerPreviewLoader {
public:
    explicit FakeLoader(std::shared_ptr<LoaderLog> log) : log_(std::move(log)) {}
    bool request(kavelon_preview::Request request) override {
        // Recorded before the answer is read, so a test can also count attempts that were turned
        // down.
        log_->requests.push_back(std::move(request));
        return log_->accept;
    }
    std::vector<PreviewMessage> drain() override {
        // The move iterators carry each message out without copying its pixels. The emptied
        // elements stay in the deque until the clear below; without it the next drain would hand
        // them out again.
        std::vector<PreviewMessage> out(std::make_move_iterator(log_->waiting.begin()),
                                        std::make_move_iterator(log_->waiting.end()));
        log_->waiting.clear();
        return out;
    }
    // Keeps the id as plain text, repeats included. Messages of that photo already in the queue
    // stay there, so a test can deliver a tier that arrives after its photo was forgotten.
    void forget(const PhotoId& id) override { log_->forgotten.push_back(id.text()); }

private:
    std::shared_ptr<LoaderLog> log_;
};

// A flat image whose four channels, alpha included, all hold the same value. The width is widened
// before multiplying, so the byte count is worked out in size_t; 8 by 4 gives 128 bytes.
inline kavelon_image::Rgba8Image image(std::uint32_t w, std::uint32_t h, std::uint8_t value = 128) {
    return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, value)};
}

// One finished tier, changed by the calls chained on it.
struct Tier {
    PreviewMessage::Ready ready;

    // Starts as a small grey image with the other fields at their defaults, so a test names only
    // what matters to it.
    Tier(const char* id, PreviewSize size) {
        ready.id = PhotoId(id);
        ready.image = image(8, 4);
        ready.tier = size;
    }
    Tier& recipe(EditRecipe r) { ready.recipe = r; return *this; }
    Tier& original() { ready.original = true; return *this; }
    Tier& key(std::uint64_t k) { ready.cache_key = k; return *this; }
    Tier& exif(kavelon_image::ExifSummary e) { ready.exif = std::move(e); return *this; }
    Tier& histogram(kavelon_preview::ChannelHistograms h) { ready.histogram = h; return *this; }
    Tier& pixels(kavelon_image::Rgba8Image i) { ready.image = std::move(i); return *this; }
    // Copies the tier, so one Tier can be turned into several messages.
    operator PreviewMessage() const { return {ready}; }  // NOLINT: a tier is a message
};

// The chained setters return a reference to this temporary. Use the chain within one expression,
// as in deliver(tier("A", size).original()), or copy the result; a stored reference would dangle.
inline Tier tier(const char* id, PreviewSize size) { return Tier(id, size); }

inline kavelon_gallery::GalleryItem item(const char* id, std::optional<std::filesystem::path> path = std::nullopt) {
    kavelon_gallery::GalleryItem item;
    item.id = PhotoId(id);
    item.name = std::string(id) + ".jpg";
    // Built from the name, which must be set first: item("A") gets the path /photos/A.jpg unless
    // the caller gives another.
    item.media_path = path ? path : std::optional<std::filesystem::path>("/photos/" + item.name);
    return item;
}

// The items go in directly, in the order given and with no sorting, so the id's place in the list
// is its index.
inline kavelon_gallery::Gallery gallery_of(std::initializer_list<const char*> ids) {
    kavelon_gallery::Gallery g;
    for (const char* id : ids) g.items.push_back(item(id));
    return g;
}

using app_test::turned;

// An application with a scripted loader and a gallery, in a headless frame.
class ViewerFixture : public app_test::AppFixture {
protected:
    void SetUp() override {
        // Has to come first, because the lines below use the application.
        AppFixture::SetUp();
        // The loader gets its own share of the log; the fixture's share keeps it readable whatever
        // happens to the loader.
        app->viewer.loader = std::make_unique<FakeLoader>(loader);
        app->gallery.gallery = gallery_of({"A", "B", "C", "D", "E", "F"});
    }
    // Runs `step` inside one headless frame, as the frame function would.
    template <class F>
    void in_frame(F&& step) {
        ui.frame([&] { step(); });
    }
    // Only queues the message. Nothing reaches the application until it drains the loader.
    void deliver(PreviewMessage message) { loader->waiting.push_back(std::move(message)); }
    void apply() {
        in_frame([&] { app->apply_preview_results(ui); });
    }
    // Builds the same path that item gives the id by default, so a request for "A" agrees with the
    // fixture's gallery.
    void ensure(const char* id, bool forced = false) {
        in_frame([&] { app->ensure_preview(PhotoId(id), "/photos/" + std::string(id) + ".jpg", forced, ui); });
    }

    std::shared_ptr<LoaderLog> loader = std::make_shared<LoaderLog>();
};

}  // namespace viewer_test

namespace viewer_test {

// A preview store that keeps every removal, in order.
class RemovalStore final : public kavelon_preview::PreviewCacheBackend {
public:
    // Every lookup misses, even for a key that was stored before.
    std::optional<kavelon_preview::CachedPreview> load(std::uint64_t, PreviewSize) override { return std::nullopt; }
    void store(std::uint64_t, PreviewSize, const kavelon_preview::CachedPreview&) override {}
    // The size is kept as an int, so an expected removal can be written as a plain pair of
    // numbers. A repeated removal is listed again.
    void remove(std::uint64_t key, PreviewSize size) override { removed.emplace_back(key, static_cast<int>(size)); }
    std::uint64_t evict_stale(std::chrono::nanoseconds) override { return 0; }
    std::uint64_t evict_to_budget(std::uint64_t) override { return 0; }
    std::uint64_t cleanup() override { return 0; }
    std::optional<kavelon_preview::CacheLocations> locations() override { return std::nullopt; }
    std::optional<kavelon_preview::CacheUsage> usage() override { return std::nullopt; }
    std::optional<kavelon_preview::CacheClearOutcome> clear() override { return std::nullopt; }

    std::vector<std::pair<std::uint64_t, int>> removed;
};

}  // namespace viewer_test

namespace viewer_test {

// Tag writes as journal entries; nothing is stored.
class JournalTags final : public kavelon_tags::TagBackend {
public:
    explicit JournalTags(std::shared_ptr<app_test::Journal> journal) : journal_(std::move(journal)) {}
    std::expected<kavelon_tags::StoredTags, std::string> load() override { return kavelon_tags::StoredTags{}; }
    std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag& tag) override {
        journal_->add("tags.upsert " + tag.name.text());
        return {};
    }
    // Succeeds without a journal entry, so the journal cannot show whether a tag was deleted.
    std::expected<void, std::string> delete_tag(const kavelon_domain::TagId&) override { return {}; }
    std::expected<void, std::string> assign(std::span<const PhotoId> photos,
                                            std::span<const kavelon_domain::TagId> tags) override {
        // Names only the first photo and the first tag, so both spans must hold at least one
        // element. Photos A and B with tag t1 give "tags.assign A t1"; B leaves no trace.
        journal_->add("tags.assign " + photos.front().text() + " " + tags.front().text());
        return {};
    }
    std::expected<void, std::string> unassign(std::span<const PhotoId> photos,
                                              std::span<const kavelon_domain::TagId> tags) override {
        journal_->add("tags.unassign " + photos.front().text() + " " + tags.front().text());
        return {};
    }
    std::expected<std::uint64_t, std::string> highest_tag_number() override { return 0; }

private:
    std::shared_ptr<app_test::Journal> journal_;
};

}  // namespace viewer_test
