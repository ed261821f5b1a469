#pragma once
// Photos that may have moved on the user's Disk: a listed frame matched one
// remembered photo of the account, and its rows move only once the Disk
// confirms the old path is gone. Here the candidates wait for that check.
// UI thread only.

#include <span>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_tags {

struct MoveCandidate {
    kavelon_domain::PhotoId old_id;
    kavelon_domain::PhotoId new_id;
    bool had_edit = false;  // the old id has a stored recipe other than the identity

    friend bool operator==(const MoveCandidate&, const MoveCandidate&) = default;
};

class CloudMoves {
public:
    // Replaces the candidates waiting for the next check.
    void defer(std::span<const MoveCandidate> candidates) {
        pending_.assign(candidates.begin(), candidates.end());
    }
    void clear() { pending_.clear(); }
    [[nodiscard]] std::span<const MoveCandidate> pending() const { return pending_; }

private:
    std::vector<MoveCandidate> pending_;
};

}  // namespace kavelon_tags
