#include "kavelon_app/chrome/load_progress.hpp"

#include <cstdint>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key SCANNING{110};
constexpr i18n::Key FOUND{111};
constexpr i18n::Key PROCESSING{112};
}  // namespace keys

i18n::Arg count(std::uint64_t n) {
    return i18n::Arg::integer(n > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(n));
}
}  // namespace

std::string LoadProgress::label() const {
    if (total > 0) return i18n::tr_format(keys::PROCESSING, {{"arg0", count(done)}, {"arg1", count(total)}});
    if (found > 0) return i18n::tr_format(keys::FOUND, {{"arg0", count(found)}});
    return std::string(i18n::tr(keys::SCANNING));
}

}  // namespace kavelon_app
