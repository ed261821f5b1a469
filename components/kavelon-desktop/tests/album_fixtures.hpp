#pragma once
// Album pages as the Disk web serves them, and a loopback Disk web with a
// media host for end-to-end reads.

#include <kavelon_http_testing/loopback_server.hpp>
#include <kavelon_http_testing/routing_transport.hpp>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "kavelon_desktop/share_source/album_link.hpp"

namespace kavelon_desktop::testing {

using nlohmann::json;

// A frame resource; `meta` gets the signed addresses when given.
inline json frame(const std::string& id, const std::string& name, json meta = json::object()) {
    return {{"id", id}, {"albumItemId", "item-" + id}, {"name", name}, {"type", "file"}, {"meta", std::move(meta)}};
}

// The embedded state of an album page whose root holds `children`.
inline json album_state(const json& children, bool completed, json extra_resources = json::object(),
                        std::string sk = "sk-1", std::string hash = "hash-1") {
    json resources = std::move(extra_resources);
    resources["root"] = {{"hash", hash}, {"completed", completed}, {"children", children}};
    return {{"environment", {{"sk", sk}, {"rootResourceId", "root"}}}, {"resources", resources}};
}

inline std::string album_page(const json& state) {
    return "<html><head><script type=\"application/json\" id=\"store-prefetch\">" + state.dump() +
           "</script></head><body></body></html>";
}

inline const std::string kAlbumKey = "AlbKey_1";
inline const std::string kAlbumLink = "https://disk.yandex.ru/a/" + kAlbumKey;

// The Disk web and two media hosts on one loopback server.
struct AlbumWeb {
    kavelon_http_testing::LoopbackServer server;
    std::shared_ptr<const kavelon_http::HttpTransport> transport =
        std::make_shared<kavelon_http_testing::RoutingTransport>(
            server.port(), std::vector<kavelon_http_testing::Route>{{std::string(album_link::DISK_WEB_ORIGIN), "/web"},
                                                                    {"https://dl.fake.test", "/dl"}});

    void serve_album(const json& state) {
        server.route("GET", "/web/a/" + kAlbumKey,
                     kavelon_http_testing::ScriptedReply::text(200, album_page(state), {{"Set-Cookie", "yuid=7; Path=/"}}));
    }
    std::size_t count(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path;
        return n;
    }
};

}  // namespace kavelon_desktop::testing
