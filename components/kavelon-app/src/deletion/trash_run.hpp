#pragma once
// What the review and the trash run need of the application around them.

#include <vector>

#include "kavelon_app/app.hpp"

namespace kavelon_app::deletion {

[[nodiscard]] kavelon_tags::ReviewContext review_context(const KavelonApp& app);

// Starts the trash run of these targets; the status shows its start.
void start_run(KavelonApp& app, std::vector<kavelon_tags::RejectTarget> targets);

// The thumbnail key of each target whose key was never recorded, computed
// on the run's thread before its file goes. Empty without a preview store.
[[nodiscard]] kavelon_tags::KeyBeforeMove thumbnail_keys_before_move(const KavelonApp& app,
                                                                     const std::vector<kavelon_tags::RejectTarget>& targets);

}  // namespace kavelon_app::deletion
