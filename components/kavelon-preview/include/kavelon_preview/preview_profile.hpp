#pragma once
// Timing lines of the preview pipeline on standard error, switched by
// KAVELON_PREVIEW_PROFILE ("1", "true" or "yes", trimmed, in any case).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_preview::preview_profile {

// Read once per process.
bool profile_enabled();
// The rule, for a value of the variable (none: unset).
bool switch_from(std::optional<std::string_view> value);

// "[Kavelon preview] request={} phase={} elapsed_ms={:.2}"; a clock that
// went backwards shows 0.00.
std::string line(std::uint64_t request, std::string_view phase, std::chrono::steady_clock::duration elapsed);
// Writes the line with its newline when `enabled`.
void phase(bool enabled, std::uint64_t request, std::string_view name, std::chrono::steady_clock::time_point since);

}  // namespace kavelon_preview::preview_profile
