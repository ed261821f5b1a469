/*
 * Builds the fixtures that export tests share, on disk and in memory. Files written with
 * write_bytes can be listed by scanned_gallery, which runs the real scan and gallery build over a
 * folder. Edits and remote originals live in maps that a test fills or inspects directly, and
 * RemoteSourceTest puts its resolver in place for the length of one test.
 */
#pragma once
// Real files, galleries and stores for the export tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "../../kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_local/scan.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace export_test {

namespace fs = std::filesystem;
using kavelon_test::Bytes;

// Parent folders come first because an ofstream does not create them. The stream is a temporary,
// so it is flushed and closed before the function returns and the file can be read at once.
inline void write_bytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
inline Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes small_jpeg(std::uint32_t w = 8, std::uint32_t h = 6) {
    return kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(w, h), static_cast<int>(w), static_cast<int>(h));
}

// The gallery of a real folder, as the local source lists it.
inline kavelon_gallery::Gallery scanned_gallery(const fs::path& root) {
    // The root must be canonical for the gallery build, and scanning that same path keeps the
    // photo paths below it. fs::canonical throws for a missing folder, so a test has to create it
    // first.
    const fs::path canonical = fs::canonical(root);
    auto photos = kavelon_local::scan::scan_directory(canonical, kavelon_local::ScanOptions::defaults());
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
    // code goes on with an empty list instead of reading a missing value.
    EXPECT_TRUE(photos.has_value());
    // The provider returns empty metadata, so no EXIF is read: capture times come from the scan,
    // and items have no position or dimensions.
    auto gallery = kavelon_gallery::build_local_gallery_until(
        canonical, photos ? std::move(*photos) : std::vector<kavelon_local::LocalPhoto>{},
        kavelon_domain::SortSpec{}, [] { return false; },
        [](const kavelon_local::LocalPhoto&) { return kavelon_gallery::ExifMetadata{}; });
    EXPECT_TRUE(gallery.has_value());
    return gallery ? std::move(*gallery) : kavelon_gallery::Gallery{};
}

// Catalogue rows in memory.
class MemoryEdits final : public kavelon_edit::edit_store::EditBackend {
public:
    std::map<std::string, kavelon_domain::EditRecipeRecord> rows;

    std::expected<std::optional<kavelon_domain::EditRecipeRecord>, std::string> load(
        const kavelon_domain::PhotoId& p) override {
        const auto found = rows.find(p.text());
        // A photo without a row is a success holding no record; the error side of the result stays
        // unused in this class.
        if (found == rows.end()) return std::optional<kavelon_domain::EditRecipeRecord>();
        return found->second;
    }
    std::expected<std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>>, std::string>
    load_all() override {
        // Rows come out sorted by the text of the photo id, the order of the map, not in the order
        // they were saved.
        std::vector<std::pair<kavelon_domain::PhotoId, kavelon_domain::EditRecipeRecord>> out;
        for (const auto& [p, r] : rows) out.emplace_back(kavelon_domain::PhotoId(p), r);
        return out;
    }
    std::expected<void, std::string> save(const kavelon_domain::PhotoId& p,
                                          const kavelon_domain::EditRecipeRecord& r) override {
        rows.insert_or_assign(p.text(), r);
        return {};
    }
    std::expected<void, std::string> remove(const kavelon_domain::PhotoId& p) override {
        // Removing an id that has no row succeeds as well.
        rows.erase(p.text());
        return {};
    }
};

// Remote originals by path.
class FakeResolver final : public kavelon_preview::RemoteResolver {
public:
    std::map<std::string, Bytes> originals;
    std::function<void()> on_resolve;  // runs first on every fetch
    std::mutex mutex;

    std::expected<kavelon_preview::SharedBytes, kavelon_preview::MediaError> resolve(
        std::string_view remote_path) override {
        // The hook runs before the lock is taken, so it may lock the mutex itself to change the
        // originals, or block without holding up other fetches.
        if (on_resolve) on_resolve();
        std::lock_guard lock(mutex);
        const auto found = originals.find(std::string(remote_path));
        if (found == originals.end()) return std::unexpected(kavelon_preview::MediaError::io_text("not found"));
        return kavelon_preview::share_bytes(found->second);
    }
    std::expected<std::optional<kavelon_preview::SharedBytes>, kavelon_preview::MediaError> resolve_preview(
        std::string_view) override {
        // Success without a value: this resolver has no previews to offer, which is distinct from
        // a failed fetch.
        return std::optional<kavelon_preview::SharedBytes>();
    }
};

// Installs a resolver for one test.
class RemoteSourceTest : public ::testing::Test {
protected:
    void SetUp() override { kavelon_preview::media_source::switch_remote_source(resolver); }
    // Clears the source so that the next test does not fetch from this test's originals. A derived
    // fixture that overrides SetUp or TearDown must call these too.
    void TearDown() override { kavelon_preview::media_source::switch_remote_source(nullptr); }
    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
};

// The name must be one that TagName::parse accepts, because the result is dereferenced directly.
inline kavelon_domain::Tag make_tag(std::string id, std::string_view name, std::uint32_t order, bool exported = true) {
    return {kavelon_domain::TagId(std::move(id)), *kavelon_domain::TagName::parse(name), {}, order, exported};
}

}  // namespace export_test
