#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::uint64_t DEFAULT_LIFETIME_DAYS = 30;
constexpr std::uint64_t DEFAULT_BUDGET_MB = 5120;
}  // namespace

std::chrono::seconds KavelonApp::cache_lifetime() const {
    return std::chrono::seconds(static_cast<std::int64_t>(DEFAULT_LIFETIME_DAYS) * SECONDS_PER_DAY);
}

std::uint64_t KavelonApp::cache_budget_bytes() const { return DEFAULT_BUDGET_MB << 20; }

}  // namespace kavelon_app
