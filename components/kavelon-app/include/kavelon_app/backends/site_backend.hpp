#pragma once
// The product's site service: release check, about text, usage reports.
// Every call blocks until the exchange is over: call it from a worker
// thread, never the frame. Calls may come from several threads at once.
// Errors are display texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_settings/usage_counters.hpp"
#include "kavelon_site_client/model.hpp"

namespace kavelon_app {

namespace site {
using ReleaseAsset = kavelon_site_client::ReleaseAsset;
using Release = kavelon_site_client::Release;
}  // namespace site

using CameraCount = kavelon_settings::CameraCount;

struct UsageReport {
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
    std::vector<CameraCount> cameras;

    friend bool operator==(const UsageReport&, const UsageReport&) = default;
};

class SiteBackend {
public:
    virtual ~SiteBackend() = default;
    // `hosts`: the site's base addresses, primary first.
    virtual std::expected<site::Release, std::string> fetch_release(const std::vector<std::string>& hosts) = 0;
    virtual std::expected<std::string, std::string> fetch_about(const std::vector<std::string>& hosts,
                                                                const std::string& language) = 0;
    virtual std::expected<void, std::string> send_report(const std::vector<std::string>& hosts,
                                                         const UsageReport& report) = 0;
};

}  // namespace kavelon_app
