#pragma once
// The routes of the LAN server as plain functions of the state and the
// request. They may block (opening files), so the server runs them off its
// network threads.

#include <optional>
#include <string>
#include <string_view>

#include "kavelon_delivery/server/http.hpp"
#include "kavelon_delivery/server/state.hpp"

namespace kavelon_delivery::server {

// Path segment after percent-decoding; nothing when it is not UTF-8 text.
std::optional<std::string> decode_segment(std::string_view segment);

// Every route and the not-found answer, without the layers.
Response route(const AppState& state, const Request& request);

// Whether the route takes a JSON body (its limit is answered with 413).
bool takes_json_body(const Request& request);

namespace handlers {

Response stream_entry(const AppState& state, const ManifestEntry& entry, std::optional<ByteRange> range,
                      std::shared_ptr<SlotGuard> slot);
Response entry_response(std::string_view mime, std::string_view name, const RangePlan& plan, bool partial);
// The lookup, range and slot steps shared by "/files/{id}" and the share.
Response download(const AppState& state, const ManifestEntry& entry, const Request& request);

}  // namespace handlers

namespace webdav {

Response dav_root(const AppState& state, const Request& request);
Response dav_entry(const AppState& state, const Request& request, std::string_view name, std::string_view raw_name);

}  // namespace webdav

}  // namespace kavelon_delivery::server
