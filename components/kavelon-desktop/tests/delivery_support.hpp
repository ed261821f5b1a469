#pragma once
// A LAN client on libcurl's easy interface, JPEG frames on disk, and a
// gate the delivery host waits at, for the delivery host's tests.

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_support.hpp"
#include "delivery/desktop_delivery.hpp"
#include "solid_jpeg.hpp"

namespace delivery_test {

namespace fs = std::filesystem;

struct Reply {
    long status = 0;
    std::string body;
};

// Called with each piece of the body; false stops the transfer.
using OnData = std::function<bool(std::string_view)>;

inline Reply http(const std::string& url, const std::optional<std::string>& bearer = std::nullopt,
                  const std::optional<std::string>& post_json = std::nullopt, OnData on_data = nullptr,
                  const std::vector<std::string>& extra_headers = {}) {
    struct Sink {
        std::string body;
        OnData on_data;
    } sink{{}, std::move(on_data)};
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    if (bearer) headers = curl_slist_append(headers, ("Authorization: Bearer " + *bearer).c_str());
    for (const auto& h : extra_headers) headers = curl_slist_append(headers, h.c_str());
    if (post_json) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_json->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 16384L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t, size_t n, void* user) -> size_t {
        auto& s = *static_cast<Sink*>(user);
        s.body.append(p, n);
        if (s.on_data && !s.on_data(std::string_view(p, n))) return 0;
        return n;
    });
    Reply reply;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(sink.body);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// The base address of a pairing link, "http://host:port".
inline std::string base_of(const std::string& pairing_url) { return pairing_url.substr(0, pairing_url.find("/pair?")); }

struct Paired {
    std::string access;
    nlohmann::json manifest;
};

inline std::optional<Paired> pair(const std::string& pairing_url, const std::string& device = "Pixel") {
    const Reply r = http(pairing_url + "&device=" + device);
    if (r.status != 200) return std::nullopt;
    const auto doc = nlohmann::json::parse(r.body);
    return Paired{doc["access_token"].get<std::string>(), doc["manifest"]};
}

// The backend's progress once `done` holds for it, or the last one after a
// generous wait: the server counts a download just after its last byte left.
template <class Done>
std::expected<kavelon_app::DeliveryProgress, std::string> progress_when(const kavelon_app::DeliveryBackend& b,
                                                                         Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto p = b.progress();
    while (p && !done(*p) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p = b.progress();
    }
    return p;
}

// Pairs as a browser opening the link and gives the access token that the
// transfer page's script holds.
inline std::optional<std::string> pair_from_page(const std::string& pairing_url) {
    const Reply page = http(pairing_url, std::nullopt, std::nullopt, nullptr, {"Accept: text/html"});
    const std::string mark = "const TOKEN = \"";
    const auto at = page.body.find(mark);
    if (page.status != 200 || at == std::string::npos) return std::nullopt;
    const auto start = at + mark.size();
    return page.body.substr(start, page.body.find('"', start) - start);
}

// Opens once, for every waiter.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }
    bool wait_for(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// 127.0.0.1 is never an answer of the real look-up, so tests give it.
inline std::optional<boost::asio::ip::address_v4> loopback() { return boost::asio::ip::address_v4::loopback(); }

// Polls until the session is published or the preparation failed.
inline std::expected<kavelon_app::DeliveryProgress, std::string> published(const kavelon_app::DeliveryBackend& b) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        auto p = b.progress();
        if (!p || p->session) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::unexpected(std::string("not published in time"));
}

inline kavelon_app::DeliveryFile original(const fs::path& path) {
    return {path.filename().string(), path, std::nullopt, false, 92};
}
inline kavelon_app::DeliveryFile edited(const fs::path& path, std::string name) {
    kavelon_domain::EditRecipe recipe;
    recipe.rotation_quarters = 1;
    return {std::move(name), path, recipe, true, 90};
}

inline fs::path jpeg(const fs::path& folder, const std::string& name, std::uint8_t shade) {
    fs::create_directories(folder);
    archive_test::write_file(folder / name, kavelon_test::solid_jpeg(shade, 40, 200));
    return folder / name;
}

// The staging folders of this process in `tmp`.
inline std::vector<fs::path> staging_folders(const fs::path& tmp) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp)) {
        if (e.path().filename().string().starts_with("kavelon-delivery-")) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace delivery_test
