/*
 * Turns the names of delivered files into relative paths for a ZIP archive. Each name is split at
 * slashes, pieces that could lead out of the target folder are dropped, and the rest is joined
 * again and shortened if too long. plan_names does this for a whole archive and replaces names of
 * which nothing usable is left.
 */
#include <fmt/format.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/zip_stream.hpp"

namespace kavelon_delivery {
namespace {

constexpr std::size_t kMaxNameBytes = 100;

// Exactly a letter and a colon, such as "C:". It is tested before colons are stripped, or the
// drive would survive as a folder named "C".
bool is_drive(std::string_view piece) {
    const auto c = static_cast<unsigned char>(piece.size() == 2 ? piece[0] : 0);
    return piece.size() == 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && piece[1] == ':';
}

bool is_dots(std::string_view piece) { return piece == "." || piece == ".."; }

// Without ":" and control characters.
std::string strip_piece(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t pos = 0; pos < piece.size();) {
        const auto step = kavelon_base::decode_utf8(piece, pos);
        if (step.ch != U':' && !kavelon_base::is_control_char(step.ch)) out.append(piece.substr(pos, step.length));
        pos += step.length;
    }
    return out;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The tail of a long name, without a leading "/", "." or ".." piece.
std::string_view clean_cut(std::string_view kept) {
    // Repeats because removing one piece can expose another. A cut through "a../b" may leave
    // "../b", which becomes "b".
    for (;;) {
        while (!kept.empty() && kept.front() == '/') kept.remove_prefix(1);
        const auto slash = kept.find('/');
        const std::string_view first = kept.substr(0, slash);
        if (!is_dots(first)) return kept;
        kept = slash == std::string_view::npos ? std::string_view() : kept.substr(slash + 1);
    }
}

}  // namespace

std::vector<ZipMember> members_of(const std::vector<ManifestEntry>& entries) {
    std::vector<ZipMember> members;
    members.reserve(entries.size());
    for (const auto& e : entries) members.push_back({e.id, e.name, e.size});
    return members;
}

std::expected<std::string, DeliveryError> safe_entry_name(std::string_view name) {
    // Invalid UTF-8 is replaced first, so the later steps work on whole characters.
    std::string text = kavelon_base::utf8_lossy(name);
    for (char& c : text) {
        // Backslashes separate folders on Windows, so they must split pieces here too.
        if (c == '\\') c = '/';
    }
    std::string joined;
    std::string_view rest = text;
    for (;;) {
        const auto slash = rest.find('/');
        const std::string_view piece = kavelon_base::trim_white_space(rest.substr(0, slash));
        if (!piece.empty() && !is_dots(piece) && !is_drive(piece)) {
            const std::string cleaned = strip_piece(piece);
            // Checked again because stripping can create dots: ".:." passes the first test and
            // turns into "..".
            if (!cleaned.empty() && !is_dots(cleaned)) {
                if (!joined.empty()) joined += '/';
                joined += cleaned;
            }
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (joined.empty()) return std::unexpected(DeliveryError::unsafe_entry_name(std::string(name)));
    if (joined.size() <= kMaxNameBytes) return joined;

    // A cut inside a character moves on to the next whole one: a name kept
    // whole could pass the file system's limit on extraction.
    std::size_t cut = joined.size() - kMaxNameBytes;
    while (cut < joined.size() && is_continuation(joined[cut])) ++cut;
    // The end of the name is kept, and with it the extension. A name of 130 bytes is cut at byte
    // 30, or slightly later if that falls inside a character.
    const std::string_view kept = clean_cut(std::string_view(joined).substr(cut));
    if (kept.empty()) return std::unexpected(DeliveryError::unsafe_entry_name(std::string(name)));
    return std::string(kept);
}

// Names come back in the order of the members, so one index serves both lists.
std::vector<std::string> plan_names(const std::vector<ZipMember>& members) {
    UsedNames used;
    std::vector<std::string> names;
    names.reserve(members.size());
    for (const auto& m : members) {
        auto safe = safe_entry_name(m.name);
        // A refused name does not fail the archive; the member is named after its id.
        std::string wanted = safe ? std::move(*safe) : fmt::format("{}.bin", m.id.str());
        names.push_back(dedupe(m.id.str(), std::move(wanted), used));
    }
    return names;
}

}  // namespace kavelon_delivery
