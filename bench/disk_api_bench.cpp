// Reading Disk listings and building request addresses. A folder page of
// 1000 entries is read once per page of a gallery, so its reader must be no
// slower than building a plain JSON tree of the same text.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include <kavelon_http_testing/disk_fake.hpp>

#include "kavelon_yadisk/api.hpp"
#include "kavelon_yadisk/client.hpp"

namespace {

// Writes the listing as text, so the readers under test get the escaping, nesting and field
// lengths of a full page without a server.
std::string listing_1000() {
    std::string body = R"({"_embedded":{"path":"disk:/Фото/Отпуск","limit":1000,"offset":0,"total":1000,"items":[)";
    for (int i = 0; i < 1000; ++i) {
        if (i) body += ',';
        // Doubled braces are literal ones to fmt. For entry 61 the name ends in 0061.jpg, the size
        // is 3,000,000 + 61 * 7,919 = 3,483,059 and the minute is 61 % 60 = 1. Both hashes print
        // one 64-bit number, zero-padded to 32 and 64 digits, so only their lengths are lifelike.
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

// Takes the fastest repetition, the one least disturbed by other load. The library calls it with
// the collected results when a benchmark is repeated, so the vector is not empty.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

const std::string& listing() {
    // Kept for the whole run, so the page reader and the plain JSON tree work on identical bytes
    // and their rates compare directly.
    static const std::string text = listing_1000();
    return text;
}

void BM_DiskParsePage1000(benchmark::State& state) {
    for (auto _ : state) {
        auto page = kavelon_yadisk::api::parse_page(listing(), 0, 1000);
        // The count guards the measurement: a reader that skipped entries would look faster than
        // it is.
        if (!page || page->items.size() != 1000) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing().size()));
    state.counters["body_kb"] = static_cast<double>(listing().size()) / 1024.0;
}
BENCHMARK(BM_DiskParsePage1000)->ComputeStatistics("min", minimum);

// The reference: a DOM of the same text and nothing more.
void BM_DiskParsePage1000NlohmannDom(benchmark::State& state) {
    for (auto _ : state) {
        // The tree is also torn down within the pass, as the parsed page is in the benchmark it is
        // compared with.
        auto dom = nlohmann::json::parse(listing());
        benchmark::DoNotOptimize(dom);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing().size()));
}
BENCHMARK(BM_DiskParsePage1000NlohmannDom)->ComputeStatistics("min", minimum);

void BM_DiskListFolderUrlLongCyrillic(benchmark::State& state) {
    std::string text;
    // Twenty nested folders with spaces and Cyrillic names. A Cyrillic letter is two bytes in
    // UTF-8 and so six characters once percent-encoded, which makes the address far longer than
    // the path.
    for (int i = 0; i < 20; ++i) text += "/Фотографии с отпуска " + std::to_string(i);
    const auto path = kavelon_domain::RemotePath::parse(text).value();
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_yadisk::api::list_folder_url(path, 2000, 1000));
}
BENCHMARK(BM_DiskListFolderUrlLongCyrillic)->ComputeStatistics("min", minimum);

void BM_DiskMapErrorHtml1MiB(benchmark::State& state) {
    std::string html = "<!DOCTYPE html><html><body>";
    while (html.size() < (1u << 20)) html += "<p>Шлюз недоступен, попробуйте позже</p>\n";
    // The body is HTML of at least 1 MiB, as a gateway might send in place of a JSON error. It is
    // built beforehand, so only the mapping is timed.
    for (auto _ : state) benchmark::DoNotOptimize(kavelon_yadisk::api::map_error(502, html));
}
BENCHMARK(BM_DiskMapErrorHtml1MiB)->ComputeStatistics("min", minimum);

// The whole way of one page: request, loopback fake, transport, reader.
void BM_DiskListFolder1000Loopback(benchmark::State& state) {
    kavelon_http_testing::DiskServer server;
    // Exactly as many files as the page limit asked for below, so one request returns the whole
    // folder.
    for (int i = 0; i < 1000; ++i) {
        server.fake().add_file(fmt::format("/Фото/Отпуск/Отпуск на море {:04}.jpg", i), 3'000'000 + i,
                               fmt::format("{:032x}", i * 2654435761u), "2024-05-02T11:00:31.000+03:00");
    }
    kavelon_yadisk::YandexDisk disk(kavelon_http_testing::DiskFake::kToken, server.transport(),
                                    std::make_shared<kavelon_yadisk::RuntimeSleeper>());
    const auto folder = kavelon_domain::RemotePath::parse("/Фото/Отпуск").value();
    for (auto _ : state) {
        // Waiting on the result here keeps the complete round trip inside the pass and leaves no
        // request running into the next.
        auto page = disk.list_folder(folder, {0, 1000}).get();
        if (!page || page->items.size() != 1000) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_DiskListFolder1000Loopback)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);

}  // namespace
