#pragma once
// What the desktop's network clients share: the program's own transport
// and the elapsed times of their log records.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "kavelon_yadisk/client.hpp"

namespace kavelon_desktop {

// The retries and the operation polls of every signed-in Disk client.
inline constexpr kavelon_http::RetryPolicy DISK_RETRY{3, std::chrono::milliseconds(200), std::chrono::seconds(2)};
inline const kavelon_yadisk::PollPolicy DISK_POLL{std::chrono::milliseconds(500), 120};

// The production transport; none, with `failure_prefix` and the reason as
// one line on standard error, when it cannot be made.
std::shared_ptr<const kavelon_http::HttpTransport> program_transport(std::string_view failure_prefix);

// Whole milliseconds since `since`; 0 when the clock reads earlier.
std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since);

}  // namespace kavelon_desktop
