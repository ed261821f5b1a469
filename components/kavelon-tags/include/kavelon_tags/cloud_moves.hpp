#pragma once
// Photos that may have moved on the user's Disk: a listed frame matched one
// remembered photo of the account, and its rows move only once the Disk
// confirms the old path is gone. One probe thread at a time asks the Disk,
// path after path; an old file still there marks the new frame as a copy,
// remembered for the run so it is not asked about again. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/ids.hpp"

namespace kavelon_tags {

using kavelon_domain::PhotoId;

struct MoveCandidate {
    PhotoId old_id;
    PhotoId new_id;
    bool had_edit = false;  // the old id has a stored recipe other than the identity

    friend bool operator==(const MoveCandidate&, const MoveCandidate&) = default;
};

using IdPair = std::pair<PhotoId, PhotoId>;  // (old id, new id)

// What one probe found out.
struct ProbeAnswer {
    std::vector<PhotoId> gone;  // old ids whose file is no longer there
    std::vector<IdPair> alive;  // pairs whose old file still is
};

class CloudMoves {
public:
    // Runs the probe on some background thread; by default a detached one.
    using Spawn = std::function<void(std::function<void()>)>;
    using Repaint = std::function<void()>;

    explicit CloudMoves(Spawn spawn = {});

    // Replaces the waiting candidates, less the pairs known to be copies;
    // a probe in flight is not touched.
    void defer(std::span<const MoveCandidate> candidates);
    // Forgets the waiting candidates and the probe in flight, whose answer
    // is then lost. The known copies stay.
    void clear();
    [[nodiscard]] std::span<const MoveCandidate> pending() const { return pending_; }
    [[nodiscard]] bool probing() const { return probe_.has_value(); }
    [[nodiscard]] bool known_copy(const IdPair& pair) const { return alive_pairs_.contains(pair); }

    // Once per frame, never waiting. Starts a probe of the waiting
    // candidates when none runs; gives the candidates a finished probe
    // confirmed as moved (possibly none), in the order they were taken.
    // Without a Disk source nothing is probed and the candidates wait.
    std::optional<std::vector<MoveCandidate>> poll(
        const std::shared_ptr<kavelon_domain::DiskSourceBackend>& disk, const Repaint& repaint);

private:
    struct ProbeSession {
        kavelon_base::Receiver<ProbeAnswer> answers;
        std::vector<MoveCandidate> candidates;
    };

    void start_probe(const std::shared_ptr<kavelon_domain::DiskSourceBackend>& disk, const Repaint& repaint);
    std::optional<std::vector<MoveCandidate>> take_answer();

    Spawn spawn_;
    std::optional<ProbeSession> probe_;
    std::vector<MoveCandidate> pending_;
    std::set<IdPair> alive_pairs_;
};

}  // namespace kavelon_tags
