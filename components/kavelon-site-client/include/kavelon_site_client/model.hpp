#pragma once
// What travels between the client and the site service, and its JSON.

#include <kavelon_site_client/error.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_site_client {

struct ReleaseAsset {
    std::string platform;
    std::string file;
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;

    friend bool operator==(const ReleaseAsset&, const ReleaseAsset&) = default;
};

struct Release {
    std::string version;
    std::optional<std::string> notes_url;
    std::optional<std::string> download_url;
    std::vector<ReleaseAsset> downloads;

    friend bool operator==(const Release&, const Release&) = default;
};

struct CameraStat {
    std::string model;
    std::uint64_t count = 0;

    friend bool operator==(const CameraStat&, const CameraStat&) = default;
};

struct StatsReport {
    std::string app_version;
    std::string os;
    std::string arch;
    std::string lang;
    std::optional<std::string> installation_id;
    std::optional<std::string> report_id;
    std::uint64_t photos_deleted = 0;
    std::uint64_t bytes_deleted = 0;
    std::uint64_t photos_viewed = 0;
    std::uint64_t photos_exported = 0;
    bool exif_allowed = false;
    std::vector<CameraStat> cameras;

    friend bool operator==(const StatsReport&, const StatsReport&) = default;
};

// The whole body must be one release object; unknown keys are skipped, a
// repeated key, a missing required one or a wrong type fails the whole
// release with the reader's description and position.
std::expected<Release, SiteError> decode_release(std::string_view body);

// Compact JSON in field order; absent ids and an empty camera list leave
// their keys out.
std::string encode_stats(const StatsReport& report);

}  // namespace kavelon_site_client
