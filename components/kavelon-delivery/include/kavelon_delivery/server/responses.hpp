#pragma once
// The small answers and texts every part of the LAN server shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/server/http.hpp"

namespace kavelon_delivery::server::responses {

[[nodiscard]] unsigned status_of(const DeliveryError& error);
// {"error": text} with the status of the error.
Response error_response(const DeliveryError& error);
bool wants_html(const Headers& headers);
std::string html_escape(std::string_view text);
std::string content_disposition(std::string_view name, bool inline_);
std::string percent_encode_segment(std::string_view segment);
std::string archive_file_name(std::int64_t unix_seconds);
std::string http_date(std::int64_t unix_seconds);

}  // namespace kavelon_delivery::server::responses
