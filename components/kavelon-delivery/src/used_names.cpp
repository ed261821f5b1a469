#include <fmt/format.h>

#include "kavelon_delivery/zip_stream.hpp"

namespace kavelon_delivery {
namespace {

constexpr unsigned kLastNumber = 9999;

// The numbered forms of one name: "stem (n).ext" split at its last dot
// (separators included), or "name (n)" when there is none past the start.
class NumberedName {
public:
    explicit NumberedName(std::string_view name) {
        const auto dot = name.rfind('.');
        split_ = dot != std::string_view::npos && dot != 0;
        stem_ = split_ ? name.substr(0, dot) : name;
        ext_ = split_ ? name.substr(dot + 1) : std::string_view();
    }
    [[nodiscard]] std::string with(unsigned n) const {
        return split_ ? fmt::format("{} ({}).{}", stem_, n, ext_) : fmt::format("{} ({})", stem_, n);
    }
    // One numbering per pattern, keyed so no two patterns meet.
    [[nodiscard]] std::string key() const {
        return split_ ? fmt::format("{}:{}.{}", stem_.size(), stem_, ext_) : fmt::format("-{}", stem_);
    }

private:
    std::string_view stem_;
    std::string_view ext_;
    bool split_ = false;
};

// `folder` with its last piece numbered until it is no member's name.
std::string numbered_folder(const std::string& folder, const UsedNames& used) {
    const auto piece = folder.rfind('/') + 1;  // 0 without a slash
    const NumberedName pattern(std::string_view(folder).substr(piece));
    for (unsigned n = 2; n <= kLastNumber; ++n) {
        std::string candidate = folder.substr(0, piece) + pattern.with(n);
        if (!used.contains(candidate)) return candidate;
    }
    return folder;
}

// A folder of `name` that is already a member's name is numbered, so
// neither blocks the other on extraction.
void free_folders(std::string& name, const UsedNames& used) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = name.substr(0, slash);
        if (!used.contains(folder)) continue;
        const std::string free = numbered_folder(folder, used);
        name.replace(0, slash, free);
        slash = free.size();
    }
}

}  // namespace

bool UsedNames::is_free(const std::string& name) const {
    if (names_.contains(name) || folders_.contains(name)) return false;
    for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        if (names_.contains(name.substr(0, slash))) return false;
    }
    return true;
}

void UsedNames::take(const std::string& name) {
    names_.insert(name);
    for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        folders_.insert(name.substr(0, slash));
    }
}

bool UsedNames::insert(const std::string& name) {
    if (!is_free(name)) return false;
    take(name);
    return true;
}

std::string dedupe(std::string_view id, std::string name, UsedNames& used) {
    free_folders(name, used);
    if (used.insert(name)) return name;
    const NumberedName pattern(name);
    unsigned& next = used.next_number_.try_emplace(pattern.key(), 2u).first->second;
    for (; next <= kLastNumber; ++next) {
        std::string candidate = pattern.with(next);
        if (used.insert(candidate)) {
            ++next;
            return candidate;
        }
    }
    std::string fallback = fmt::format("{}.bin", id);
    used.take(fallback);
    return fallback;
}

}  // namespace kavelon_delivery
