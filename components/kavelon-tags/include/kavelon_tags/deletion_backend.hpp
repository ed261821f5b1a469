#pragma once
// The one way frames leave for the trash. The desktop program's backend
// checks every target against its capture before it moves anything, and
// never deletes outright.

#include <optional>
#include <span>
#include <vector>

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_tags/reject_target.hpp"
#include "kavelon_tags/trash_outcome.hpp"

namespace kavelon_tags {

// Shared between the UI and the deletion worker; called on the worker.
class DeletionBackend {
public:
    virtual ~DeletionBackend() = default;
    // One outcome per target, in target order. `source` is the gallery's
    // source at confirmation; none when there was none.
    virtual std::vector<TrashOutcome> move_to_trash(const std::optional<kavelon_domain::PhotoSource>& source,
                                                    std::span<const RejectTarget> targets) = 0;
};

}  // namespace kavelon_tags
