#pragma once
// A site service on loopback for the client's tests: "/healthz" with a
// scripted status and delay, and the three API paths.

#include <kavelon_http/network_transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace site_test {

using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;

inline void health(LoopbackServer& site, std::uint16_t status, std::chrono::milliseconds delay = {}) {
    ScriptedReply reply = ScriptedReply::text(status, "");
    reply.delay_before_head = delay;
    site.route("GET", "/healthz", reply);
}

inline std::shared_ptr<const kavelon_http::HttpTransport> network() { return *kavelon_http::NetworkTransport::create(); }

inline std::size_t count(const LoopbackServer& site, const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : site.requests()) n += request.path() == path ? 1 : 0;
    return n;
}

}  // namespace site_test
