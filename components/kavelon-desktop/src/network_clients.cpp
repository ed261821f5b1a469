/*
 * Creates the HTTP transport and measures elapsed time. A failed creation is printed once and
 * comes back as a null pointer, which callers must be ready for.
 */
#include "network_clients.hpp"

#include <kavelon_http/network_transport.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace kavelon_desktop {

std::shared_ptr<const kavelon_http::HttpTransport> program_transport(std::string_view failure_prefix) {
    auto transport = kavelon_http::NetworkTransport::create();
    if (!transport) {
        std::fprintf(stderr, "%s%s\n", std::string(failure_prefix).c_str(), transport.error().message.c_str());
        return nullptr;
    }
    return std::make_shared<kavelon_http::SharedTransport>(std::move(*transport));
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    // Fractions are cut off, so 1.9 ms gives 1; a start point in the future gives 0.
    return std::max<std::int64_t>(ms.count(), 0);
}

}  // namespace kavelon_desktop
