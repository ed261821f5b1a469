/*
 * Holds the list of files in a delivery and writes it as JSON by hand, with the keys in a fixed
 * order.
 */
#include "kavelon_delivery/manifest.hpp"

#include <fmt/format.h>

#include "kavelon_domain/json_text.hpp"

namespace kavelon_delivery {

// The only refusal is an empty list; the entries themselves are not checked.
std::expected<Manifest, DeliveryError> Manifest::create(std::int64_t created_at, std::vector<ManifestEntry> entries) {
    if (entries.empty()) return std::unexpected(DeliveryError::empty_manifest());
    return Manifest(created_at, std::move(entries));
}

std::string Manifest::to_json() const {
    using kavelon_domain::append_json_string;
    // Doubled braces are fmt's escape for a single one.
    std::string out = fmt::format("{{\"created_at\":{},\"entries\":[", created_at_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& e = entries_[i];
        if (i != 0) out += ',';
        out += "{\"id\":";
        append_json_string(out, e.id.str());
        out += ",\"name\":";
        append_json_string(out, e.name);
        out += fmt::format(",\"size\":{},\"mime\":", e.size);
        append_json_string(out, e.mime);
        // These values go in without escaping: a hex digest and names from fixed tables contain
        // nothing that JSON would need escaped.
        out += fmt::format(",\"sha256\":\"{}\",\"variant\":\"{}\",\"source\":\"{}\"}}", e.sha256.to_hex(),
                           stored_name(e.variant), stored_name(e.source));
    }
    out += "]}";
    return out;
}

}  // namespace kavelon_delivery
