// Reading Disk listings and building request addresses. A folder page of
// 1000 entries is read once per page of a gallery, so its reader must be no
// slower than building a plain JSON tree of the same text.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "kavelon_yadisk/api.hpp"

namespace {

std::string listing_1000() {
    std::string body = R"({"_embedded":{"path":"disk:/Фото/Отпуск","limit":1000,"offset":0,"total":1000,"items":[)";
    for (int i = 0; i < 1000; ++i) {
        if (i) body += ',';
        body += fmt::format(
            R"({{"name":"Отпуск на море {0:04}.jpg","path":"disk:/Фото/Отпуск/Отпуск на море {0:04}.jpg","type":"file",)"
            R"("mime_type":"image/jpeg","media_type":"image","size":{1},"created":"2024-05-01T10:{2:02}:00+03:00",)"
            R"("modified":"2024-05-02T11:{2:02}:31.000Z","md5":"{3:032x}","sha256":"{3:064x}",)"
            R"("preview":"https://dl.fake.test/preview/{0}?size=S&crop=0","resource_id":"123:{3:x}","revision":{4}}})",
            i, 3'000'000 + i * 7919, i % 60, 0x9e3779b97f4a7c15ULL * static_cast<unsigned long long>(i + 1),
            1714546800000000LL + i);
    }
    body += "]}}";
    return body;
}

const std::string& listing() {
    static const std::string text = listing_1000();
    return text;
}

void BM_DiskParsePage1000(benchmark::State& state) {
    for (auto _ : state) {
        auto page = kavelon_yadisk::api::parse_page(listing(), 0, 1000);
        if (!page || page->items.size() != 1000) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing().size()));
}
BENCHMARK(BM_DiskParsePage1000);

// The reference: a DOM of the same text and nothing more.
void BM_DiskParsePage1000NlohmannDom(benchmark::State& state) {
    for (auto _ : state) {
        auto dom = nlohmann::json::parse(listing());
        benchmark::DoNotOptimize(dom);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing().size()));
}
BENCHMARK(BM_DiskParsePage1000NlohmannDom);

void BM_DiskListFolderUrlLongCyrillic(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "/Фотографии с отпуска " + std::to_string(i);
    const auto path = kavelon_domain::RemotePath::parse(text).value();
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_yadisk::api::list_folder_url(path, 2000, 1000));
}
BENCHMARK(BM_DiskListFolderUrlLongCyrillic);

void BM_DiskMapErrorHtml1MiB(benchmark::State& state) {
    std::string html = "<!DOCTYPE html><html><body>";
    while (html.size() < (1u << 20)) html += "<p>Шлюз недоступен, попробуйте позже</p>\n";
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_yadisk::api::map_error(502, html));
}
BENCHMARK(BM_DiskMapErrorHtml1MiB);

}  // namespace
