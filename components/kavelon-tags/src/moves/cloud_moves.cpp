/*
 * Checks with the Disk whether the old files of possible moves are really gone, and returns the
 * candidates for which that was confirmed. defer() sets the candidates, one poll() starts a job
 * that asks about them, and a later poll() collects the answer, so poll() has to be called
 * repeatedly. Pairs whose old file still exists are remembered in alive_pairs_, and defer() leaves
 * them out from then on.
 */
#include "kavelon_tags/cloud_moves.hpp"

#include <algorithm>
#include <unordered_set>

#include "kavelon_base/worker.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_domain/remote.hpp"

namespace kavelon_tags {

namespace {

using kavelon_domain::Presence;
using kavelon_domain::RemotePath;

// One question for the job, with its own copies of the ids, so the job does not reach into the
// lists of CloudMoves.
struct Probe {
    PhotoId old_id;
    PhotoId new_id;
    RemotePath old_path;
};

void spawn_detached(std::function<void()> job) { (void)kavelon_base::worker::spawn(std::move(job)); }

// Candidates whose old id is not a valid Disk key are dropped unasked.
std::vector<Probe> probes_of(std::span<const MoveCandidate> candidates) {
    std::vector<Probe> probes;
    for (const MoveCandidate& c : candidates) {
        const auto key = kavelon_domain::PhotoKey::parse(c.old_id.text());
        const auto remote = key ? key->remote_path() : std::nullopt;
        if (!remote) continue;
        if (auto path = RemotePath::parse(*remote)) probes.push_back({c.old_id, c.new_id, std::move(*path)});
    }
    return probes;
}

// An error or a source that cannot tell decides nothing.
ProbeAnswer ask(kavelon_domain::DiskSourceBackend& disk, const std::vector<Probe>& probes) {
    ProbeAnswer answer;
    for (const Probe& p : probes) {
        const auto there = disk.file_exists(p.old_path);
        if (!there) continue;
        if (*there == Presence::Exists) answer.alive.emplace_back(p.old_id, p.new_id);
        if (*there == Presence::Gone) answer.gone.push_back(p.old_id);
    }
    return answer;
}

}  // namespace

CloudMoves::CloudMoves(Spawn spawn) : spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

void CloudMoves::defer(std::span<const MoveCandidate> candidates) {
    // The new list replaces the waiting one, while a probe already running goes on. The pair is
    // what counts: if A to B was found alive, A to C is still asked about.
    pending_.clear();
    for (const MoveCandidate& c : candidates) {
        if (!alive_pairs_.contains({c.old_id, c.new_id})) pending_.push_back(c);
    }
}

void CloudMoves::clear() {
    pending_.clear();
    // Dropping the session means its late answer is not read. alive_pairs_ stays, so known pairs
    // are not asked about again.
    probe_.reset();
}

std::optional<std::vector<MoveCandidate>> CloudMoves::poll(
    const std::shared_ptr<kavelon_domain::DiskSourceBackend>& disk, const Repaint& repaint) {
    // A running probe comes first, so candidates deferred meanwhile wait for a later call. They
    // also wait, and are not lost, while there is no disk.
    if (probe_) return take_answer();
    if (disk && !pending_.empty()) start_probe(disk, repaint);
    return std::nullopt;
}

void CloudMoves::start_probe(const std::shared_ptr<kavelon_domain::DiskSourceBackend>& disk,
                             const Repaint& repaint) {
    std::vector<MoveCandidate> taken = std::exchange(pending_, {});
    std::vector<Probe> probes = probes_of(taken);
    // The candidates have already left pending_, so a batch with nothing to ask about ends here
    // without a job or an answer.
    if (probes.empty()) return;
    auto [sender, receiver] = kavelon_base::unbounded_channel<ProbeAnswer>();
    probe_.emplace(ProbeSession{std::move(receiver), std::move(taken)});
    spawn_([tx = std::move(sender), disk, probes = std::move(probes), repaint]() mutable {
        (void)tx.send(ask(*disk, probes));
        if (repaint) repaint();
    });
}

std::optional<std::vector<MoveCandidate>> CloudMoves::take_answer() {
    auto got = probe_->answers.try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    // A thread that ended without a word counts as an empty answer.
    const ProbeAnswer answer = got ? std::move(*got) : ProbeAnswer{};
    std::vector<MoveCandidate> taken = std::move(probe_->candidates);
    probe_.reset();
    alive_pairs_.insert(answer.alive.begin(), answer.alive.end());
    const std::unordered_set<PhotoId> gone(answer.gone.begin(), answer.gone.end());
    // Only a confirmed absence lets a candidate through. One whose check failed is left out here,
    // but it is not in alive_pairs_ either, so defer() can bring it back. An empty list therefore
    // means that a probe ended and confirmed nothing, unlike the empty optional of one still
    // running.
    std::erase_if(taken, [&](const MoveCandidate& c) { return !gone.contains(c.old_id); });
    return taken;
}

}  // namespace kavelon_tags
