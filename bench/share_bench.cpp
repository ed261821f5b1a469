// Public albums: a full album read over an in-process transport, and
// preview downloads from a large cached album (the per-call cost must not
// grow with the album).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "kavelon_desktop/share_source/album_link.hpp"

namespace {

using nlohmann::json;
namespace album = kavelon_desktop::album_link;

// Dereferenced without a check, so the text must be a link that ShareLink accepts. The cached
// album is stored and looked up under this same value.
const kavelon_domain::ShareLink kLink = *kavelon_domain::ShareLink::parse("https://disk.yandex.ru/a/BenchAlbum");

// The index goes into the ids, name, size and both addresses, so no two frames of an album are
// equal.
json resource(std::size_t i) {
    return {{"id", fmt::format("r{}", i)},
            {"albumItemId", fmt::format("i{}", i)},
            {"name", fmt::format("IMG_{:05}.jpg", i)},
            {"type", "file"},
            {"created", "2024-05-01T12:00:00+03:00"},
            {"meta",
             {{"size", 4'000'000 + i},
              {"mimetype", "image/jpeg"},
              {"original", fmt::format("https://dl.fake.test/o/{}?sig=abc", i)},
              {"xxxlPreview", fmt::format("https://dl.fake.test/p/{}?sig=abc", i)}}}};
}

// The album page, then `pages` list pages of `per_page` new frames; the
// answers are made once and replayed.
class AlbumTransport final : public kavelon_http::HttpTransport {
public:
    AlbumTransport(std::size_t pages, std::size_t per_page) {
        // The root is marked as not completed and has no children, so the frames can come only
        // from the list pages. json::array() is spelled out because empty braces would not produce
        // an array.
        json state = {{"environment", {{"sk", "sk"}, {"rootResourceId", "root"}}},
                      {"resources", {{"root", {{"hash", "h"}, {"completed", false}, {"children", json::array()}}}}}};
        page_ = "<script id=\"store-prefetch\">" + state.dump() + "</script>";
        for (std::size_t p = 0; p < pages; ++p) {
            json items = json::array();
            // Numbering continues across pages: with 100 per page, page 2 starts at frame 200, so
            // no frame is repeated.
            for (std::size_t i = 0; i < per_page; ++i) items.push_back(resource(p * per_page + i));
            // Only the last page says completed; with 100 pages that is p = 99.
            lists_.push_back(json{{"resources", items}, {"completed", p + 1 == pages}}.dump());
        }
    }
    // send moves next_ forward and nothing else sets it back. Without a rewind before each pass,
    // the second pass would index past the end of lists_.
    void rewind() { next_ = 0; }
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override {
        // The choice depends on the method alone: Get returns the album page, anything else takes
        // the next list page. The address and body are ignored, and the index is unchecked, so at
        // most `pages` such calls may follow a rewind.
        const std::string& body = request.method == kavelon_http::HttpMethod::Get ? page_ : lists_[next_++];
        return kavelon_http::HttpResponse(200, {}, kavelon_http::Bytes(body.begin(), body.end()));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest) const override {
        // The four bytes match the content-length header. With so small a body, the download time
        // is mostly the work around the transfer.
        return kavelon_http::StreamingResponse(200, {{"content-length", "4"}},
                                               kavelon_http::ByteStream::from_chunks({kavelon_http::Bytes{1, 2, 3, 4}}));
    }

private:
    std::string page_;
    std::vector<std::string> lists_;
    // Mutable because send is const in the interface. It is a plain counter, so one transport must
    // not serve several threads at once.
    mutable std::size_t next_ = 0;
};

void BM_FetchAlbum100Pages(benchmark::State& state) {
    AlbumTransport transport(100, 100);
    for (auto _ : state) {
        transport.rewind();
        auto contents = album::fetch_album(transport, kLink);
        // 100 pages of 100 frames make 10,000 entries; a smaller number would mean the reader
        // stopped early.
        if (!contents || contents->entries.size() != 10'000) state.SkipWithError("album not read");
        benchmark::DoNotOptimize(contents);
    }
}
BENCHMARK(BM_FetchAlbum100Pages)->Unit(benchmark::kMillisecond);

// The reference: the same bytes parsed as JSON, without the reader's work.
void BM_ParseListPagesOnly(benchmark::State& state) {
    AlbumTransport transport(100, 100);
    for (auto _ : state) {
        transport.rewind();
        for (int p = 0; p < 100; ++p) {
            // Post selects the list pages; the address "x" is not looked at. The album page is not
            // parsed in this reference.
            auto r = transport.send(kavelon_http::HttpRequest(kavelon_http::HttpMethod::Post, "x"));
            benchmark::DoNotOptimize(json::parse(r->body.begin(), r->body.end()));
        }
    }
}
BENCHMARK(BM_ParseListPagesOnly)->Unit(benchmark::kMillisecond);

// Returns the same time point on every call, so no cached album can grow old by this clock during
// a run.
struct SteadyClock final : album::AlbumClock {
    std::chrono::steady_clock::time_point now() const override { return {}; }
};

// 10,000 previews per iteration from a cached album of `frames` frames.
void BM_PreviewsFromCachedAlbum(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    AlbumTransport transport(1, 1);
    album::CachedAlbums cache(std::make_shared<SteadyClock>());
    auto contents = std::make_shared<album::AlbumContents>();
    std::vector<kavelon_domain::RemotePath> paths;
    for (std::size_t i = 0; i < frames; ++i) {
        kavelon_domain::RemoteEntry e;
        e.path = *kavelon_domain::RemotePath::parse(fmt::format("/IMG_{:05}.jpg", i));
        // Drops the leading slash: "/IMG_00007.jpg" gives "IMG_00007.jpg".
        e.name = e.path.text().substr(1);
        contents->previews.emplace(e.path.text(), fmt::format("https://dl.fake.test/p/{}", i));
        paths.push_back(e.path);
        // The move comes last because the lines above still read the path from e.
        contents->entries.push_back(std::move(e));
    }
    cache.put(kLink, contents);
    for (auto _ : state) {
        // The number of calls does not depend on the album: with 100 frames each path is asked for
        // 100 times, with 10,000 once. The two timings can therefore be compared directly.
        for (std::size_t i = 0; i < 10'000; ++i) {
            auto bytes = album::download_album_file(transport, cache, kLink, paths[i % frames], album::FileKind::Preview);
            benchmark::DoNotOptimize(bytes);
        }
    }
}
BENCHMARK(BM_PreviewsFromCachedAlbum)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
