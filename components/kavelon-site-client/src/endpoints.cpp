/*
 * Turns configured address texts into the host list the client works with. Each text is trimmed,
 * stripped of trailing slashes, validated and compared with the ones already kept, so the first
 * spelling fixes its place in the order.
 */
#include <kavelon_site_client/endpoints.hpp>

#include <kavelon_base/unicode.hpp>
#include <kavelon_base/utf8.hpp>

#include <algorithm>

namespace kavelon_site_client {

namespace {

bool has_control_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto step = kavelon_base::decode_utf8(text, i);
        if (step.valid && kavelon_base::is_control_char(step.ch)) return true;
        // An invalid sequence is stepped over; it does not count as a control character.
        i += step.length;
    }
    return false;
}

}  // namespace

namespace endpoints {

std::expected<void, SiteError> validate_host(std::string_view text) {
    if (!text.starts_with("http://") && !text.starts_with("https://")) {
        return std::unexpected(SiteError::invalid_host(std::string(text)));
    }
    const auto rest = text.substr(text.find("://") + 3);
    if (rest.empty() || rest.front() == '/') return std::unexpected(SiteError::invalid_host(std::string(text)));
    return {};
}

}  // namespace endpoints

std::expected<SiteEndpoints, SiteError> SiteEndpoints::from_hosts(std::span<const std::string> texts) {
    SiteEndpoints out;
    for (const std::string& raw : texts) {
        std::string_view text = kavelon_base::trim_white_space(raw);
        // The untrimmed text is tested, because trimming could remove a control character at
        // either end and let the entry through.
        if (has_control_char(raw)) return std::unexpected(SiteError::invalid_host(std::string(text)));
        while (text.ends_with('/')) text.remove_suffix(1);
        if (text.empty()) continue;
        if (auto valid = endpoints::validate_host(text); !valid) return std::unexpected(std::move(valid.error()));
        if (std::find(out.hosts.begin(), out.hosts.end(), text) == out.hosts.end()) out.hosts.emplace_back(text);
    }
    if (out.hosts.empty()) return std::unexpected(SiteError::unreachable());
    return out;
}

}  // namespace kavelon_site_client
