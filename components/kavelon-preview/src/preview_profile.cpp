/*
 * Writes timing lines for the phases of a preview request to stderr when an environment variable
 * switches them on.
 */
#include "kavelon_preview/preview_profile.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_preview::preview_profile {

bool switch_from(std::optional<std::string_view> value) {
    // A missing value and one that is not valid UTF-8 both count as off.
    if (!value || !kavelon_base::is_valid_utf8(*value)) return false;
    const std::string word = kavelon_base::ascii_lower(kavelon_base::trim_white_space(*value));
    return word == "1" || word == "true" || word == "yes";
}

bool profile_enabled() {
    // The variable is read once, at the first call; later changes to the environment have no
    // effect.
    static const bool enabled = [] {
        const char* value = std::getenv("KAVELON_PREVIEW_PROFILE");
        return switch_from(value ? std::optional<std::string_view>(value) : std::nullopt);
    }();
    return enabled;
}

std::string line(std::uint64_t request, std::string_view phase, std::chrono::steady_clock::duration elapsed) {
    // A negative duration is shown as 0.00, and 1234567 nanoseconds come out as 1.23.
    const double ms = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
    return fmt::format("[Kavelon preview] request={} phase={} elapsed_ms={:.2f}", request, phase, ms);
}

void phase(bool enabled, std::uint64_t request, std::string_view name, std::chrono::steady_clock::time_point since) {
    // Returns before the text is built, so a disabled profile costs only this test.
    if (!enabled) return;
    const std::string text = line(request, name, std::chrono::steady_clock::now() - since);
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace kavelon_preview::preview_profile
