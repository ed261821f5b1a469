/*
 * Builds a staging file name from an index and the last usable piece of a "/"-separated name,
 * falling back to "photo".
 */
#include "kavelon_export/staging_name.hpp"

#include <fmt/format.h>

#include "kavelon_base/utf8.hpp"

namespace kavelon_export {

std::string staging_file_name(std::uint64_t index, std::string_view name) {
    std::string_view last;
    std::string_view rest = name;
    for (;;) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        // "." pieces name no file; a ".." at the end leaves none.
        if (!piece.empty() && piece != ".") last = piece;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // With index 7, "a/b.jpg/." gives "7-b.jpg" and "a/.." gives "7-photo". The index keeps equal
    // names apart.
    const bool ordinary = !last.empty() && last != "..";
    return fmt::format("{}-{}", index, ordinary ? kavelon_base::utf8_lossy(last) : std::string("photo"));
}

}  // namespace kavelon_export
