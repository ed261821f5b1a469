/*
 * Gives each manifest entry a distinct name without slashes and maps that name back to the entry's
 * position. names_ and by_name_ are filled together, in manifest order.
 */
#include "kavelon_delivery/server/dav_index.hpp"

namespace kavelon_delivery::server {

DavIndex::DavIndex(const Manifest& manifest) {
    const auto& entries = manifest.entries();
    names_.reserve(entries.size());
    by_name_.reserve(entries.size());
    // Where the numbering of each stem and extension stopped: candidates
    // below it were taken when last tried and names are never given back,
    // so many equal names cost linear time.
    std::unordered_map<std::string, unsigned long long> next;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        for (char& c : name) {
            if (c == '/' || c == '\\') c = '_';
        }
        if (name.empty()) name = "photo";
        if (by_name_.contains(name)) {
            const auto dot = name.rfind('.');
            std::string stem = name;
            std::string ext;
            // A leading dot starts a name, not an extension: a second ".x" becomes ".x-2".
            if (dot != std::string::npos && dot != 0) {
                stem = name.substr(0, dot);
                ext = name.substr(dot + 1);
            }
            // The zero byte keeps pairs apart that would join to the same text, such as "a" with
            // "bc" and "ab" with "c".
            const std::string key = stem + '\0' + ext;
            auto& n = next.try_emplace(key, 2).first->second;
            // Three entries called a.jpg become a.jpg, a-2.jpg and a-3.jpg; a candidate that an
            // earlier entry already bears is passed over.
            for (;; ++n) {
                std::string candidate = stem + "-" + std::to_string(n);
                if (!ext.empty()) candidate += "." + ext;
                if (!by_name_.contains(candidate)) {
                    name = std::move(candidate);
                    ++n;
                    break;
                }
            }
        }
        by_name_.emplace(name, i);
        names_.push_back(std::move(name));
    }
}

std::optional<std::size_t> DavIndex::find(std::string_view name) const {
    const auto it = by_name_.find(std::string(name));
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kavelon_delivery::server
