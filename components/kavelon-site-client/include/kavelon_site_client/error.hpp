#pragma once
// Failures of the site client, each with its fixed text in both languages.

#include <cstdint>
#include <string>

namespace kavelon_site_client {

struct SiteError {
    enum class Kind : std::uint8_t { Unreachable, InvalidHost, Request, Status, Decode };

    Kind kind = Kind::Unreachable;
    std::string detail;       // InvalidHost, Request, Decode
    std::uint16_t status = 0; // Status

    static SiteError unreachable() { return {Kind::Unreachable, {}, 0}; }
    static SiteError invalid_host(std::string text) { return {Kind::InvalidHost, std::move(text), 0}; }
    static SiteError request(std::string text) { return {Kind::Request, std::move(text), 0}; }
    static SiteError bad_status(std::uint16_t status) { return {Kind::Status, {}, status}; }
    static SiteError decode(std::string text) { return {Kind::Decode, std::move(text), 0}; }

    // In the calling thread's language; empty for a kind out of range.
    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const SiteError&, const SiteError&) = default;
};

}  // namespace kavelon_site_client
