/*
 * Picks one progress text by how far the load has come: a total above zero wins over a found
 * count, and with both at zero the scanning text is shown.
 */
#include "kavelon_app/chrome/load_progress.hpp"

#include <cstdint>

#include "kavelon_i18n/i18n.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key SCANNING{110};
constexpr i18n::Key FOUND{111};
constexpr i18n::Key PROCESSING{112};
}  // namespace keys
}  // namespace

std::string LoadProgress::label() const {
    if (total > 0) return i18n::tr_format(keys::PROCESSING, {{"arg0", count_arg(done)}, {"arg1", count_arg(total)}});
    if (found > 0) return i18n::tr_format(keys::FOUND, {{"arg0", count_arg(found)}});
    return std::string(i18n::tr(keys::SCANNING));
}

}  // namespace kavelon_app
