#pragma once
// The product's site service: release check, about text, usage reports.
// Every call blocks until the exchange is over: call it from a worker
// thread, never the frame. Calls may come from several threads at once.
// Errors are display texts.

#include <expected>
#include <string>
#include <vector>

#include "kavelon_site_client/model.hpp"

namespace kavelon_app {

namespace site {
using ReleaseAsset = kavelon_site_client::ReleaseAsset;
using Release = kavelon_site_client::Release;
}  // namespace site

// A usage report as it goes to the site; the interface decides what it
// holds.
using UsageReport = kavelon_site_client::StatsReport;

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
