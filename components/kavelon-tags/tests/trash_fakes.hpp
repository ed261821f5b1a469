/*
 * Gives tests two scripted backends whose public fields set the answers beforehand and hold the
 * recorded calls afterwards. One turns a batch of targets into a flat list of outcomes, the other
 * serves pages of made-up trashed items and accepts restores by trash path. Each appends to its
 * records under its own mutex, but tests reach the fields directly, so they should script before
 * the calls start and read once these have finished.
 */
#pragma once
// Stand-ins for the deletion backend and the Disk trash.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_tags/held_jobs.hpp"
#include "kavelon_tags/deletion_backend.hpp"

namespace tags_test {

using ManualSpawn = kavelon_tags::HeldJobs;

// Answers each target by its id; unknown ids are moved. Records every call.
class ScriptedDeletion final : public kavelon_tags::DeletionBackend {
public:
    // One target may yield several outcomes, or none when its vector is empty, so results need not
    // match targets one to one.
    std::map<std::string, std::vector<kavelon_tags::TrashOutcome>> answers;
    std::optional<std::string> throw_on;  // id whose call throws
    std::function<void()> on_call;        // runs at the start of every call
    std::vector<std::vector<std::string>> calls;  // the ids of each call

    std::vector<kavelon_tags::TrashOutcome> move_to_trash(const std::optional<kavelon_domain::PhotoSource>&,
                                                          std::span<const kavelon_tags::RejectTarget> targets) override {
        // Runs before the mutex is taken, so a hook that blocks does not hold up the recording of
        // another call.
        if (on_call) on_call();
        std::vector<std::string> ids;
        std::vector<kavelon_tags::TrashOutcome> out;
        for (const auto& t : targets) {
            ids.push_back(t.id.text());
            // Leaves before the record is written: with targets a, b, c and a throw on b, the
            // outcome of a is lost and `calls` gains no entry.
            if (throw_on && *throw_on == t.id.text()) throw std::runtime_error("backend broke");
            const auto found = answers.find(t.id.text());
            if (found == answers.end()) {
                out.push_back(kavelon_tags::TrashOutcome::moved());
            } else {
                out.insert(out.end(), found->second.begin(), found->second.end());
            }
        }
        // Locked only for the append, so concurrent calls are listed in the order they finish.
        std::lock_guard lock(mutex_);
        calls.push_back(std::move(ids));
        return out;
    }

private:
    std::mutex mutex_;
};

// A Disk trash of `count` generated items; listing and restore calls are
// recorded and can be made to fail.
class FakeDiskTrash final : public kavelon_domain::DiskSourceBackend {
public:
    std::size_t count = 0;
    // Compared with the requested offset, not with item indices: with pages of 100, a value of 100
    // fails the second page, while 150 matches no request.
    std::optional<std::size_t> fail_at_offset;  // this listing call fails
    std::map<std::string, std::string> restore_errors;  // trash path → error
    std::vector<std::pair<std::uint64_t, std::uint64_t>> listings;  // (offset, limit)
    std::vector<std::string> restored;

    // Derived from the index alone, so repeated listings agree: item 3 is "/trash/f3.jpg", from
    // "/Photos/f3.jpg", with size 1003.
    static kavelon_domain::TrashedResource item(std::size_t i) {
        kavelon_domain::TrashedResource r;
        r.name = "f" + std::to_string(i) + ".jpg";
        r.path = *kavelon_domain::RemotePath::parse("/trash/" + r.name);
        r.origin_path = *kavelon_domain::RemotePath::parse("/Photos/" + r.name);
        r.size = 1000 + i;
        return r;
    }

    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath&,
                                                                       std::uint64_t, std::uint64_t) override {
        return std::unexpected("not here");
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const kavelon_domain::RemotePath&) override {
        return std::unexpected("not here");
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath&) override {
        return std::optional<kavelon_domain::SourceBytes>();
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return std::unexpected("not here");
    }

    bool supports_trash() const override { return true; }
    std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> list_trash(std::uint64_t offset,
                                                                                        std::uint64_t limit) override {
        std::lock_guard lock(mutex_);
        // Recorded ahead of the failure check, so failed attempts and retries show up too.
        listings.emplace_back(offset, limit);
        if (fail_at_offset && *fail_at_offset == offset) return std::unexpected("HTTP 503");
        std::vector<kavelon_domain::TrashedResource> page;
        // The last page may be short: count 5, offset 4 and limit 3 give only f4. An offset at or
        // past the count gives an empty page, not an error.
        for (std::uint64_t i = offset; i < count && i < offset + limit; ++i) page.push_back(item(i));
        return page;
    }
    std::expected<void, std::string> restore_from_trash(const kavelon_domain::RemotePath& trashed) override {
        std::lock_guard lock(mutex_);
        // Holds attempts, including those answered with an error. Restoring leaves `count` alone,
        // so the item is still listed afterwards.
        restored.push_back(trashed.text());
        if (const auto e = restore_errors.find(trashed.text()); e != restore_errors.end()) {
            return std::unexpected(e->second);
        }
        return {};
    }

private:
    std::mutex mutex_;
};

}  // namespace tags_test
