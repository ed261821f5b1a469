/*
 * Stands in for the remote disk and for the background thread, so a test can decide both what is
 * answered and when. The test fills the public maps and failure fields first, then lets the code
 * under test call the backend methods, and finally reads the recorded calls. The backend methods
 * that use this state take one mutex, because they may run on a worker thread; the public fields
 * are open to the test without it, so change them while no worker is running.
 */
#pragma once
// A Disk in memory for the album and move tests: folders of files with
// versions, chosen answers per path and chosen failures; and a spawn that
// keeps jobs until the test runs them.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kavelon_domain/disk_source.hpp"

namespace tags_test {

using kavelon_domain::Presence;
using kavelon_domain::RemoteEntry;
using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceVersion;

// The parse result is dereferenced without a check, so the text must be a valid disk path.
inline RemotePath disk_path(const std::string& text) { return *RemotePath::parse(text); }

class MemoryDisk final : public kavelon_domain::DiskSourceBackend {
public:
    // Answers of file_exists by path; a path not listed fails with "timeout".
    std::map<std::string, std::expected<Presence, std::string>> presence;
    std::map<std::string, ResourceVersion> files;  // by path
    // Starts with the root and grows through create_folder. Neither copying nor listing looks at
    // it, so a copy into a folder that was not created succeeds.
    std::set<std::string> folders{"/"};
    // While set, these fail every call of their kind with the given text, until the test resets
    // them.
    std::optional<std::string> fail_create, fail_list;
    std::map<std::string, std::string> fail_copy;  // by source path
    std::vector<std::string> calls;                // "exists /a", "mkdir /a", "copy /a -> /b/a"

    std::expected<Presence, std::string> file_exists(const RemotePath& file) override {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is looked up, so failed questions appear in the calls as
        // well.
        calls.push_back("exists " + file.text());
        const auto found = presence.find(file.text());
        if (found == presence.end()) return std::unexpected(std::string("timeout"));
        return found->second;
    }
    std::expected<void, std::string> create_folder(const RemotePath& folder) override {
        std::lock_guard lock(mutex_);
        calls.push_back("mkdir " + folder.text());
        if (fail_create) return std::unexpected(*fail_create);
        folders.insert(folder.text());
        return {};
    }
    // The checks run in a fixed order: a scripted failure, then an occupied target, then a missing
    // source. Copying a missing file onto an occupied path therefore reports "taken".
    std::expected<void, std::string> copy_file(const RemotePath& file, const RemotePath& target) override {
        std::lock_guard lock(mutex_);
        calls.push_back("copy " + file.text() + " -> " + target.text());
        if (const auto f = fail_copy.find(file.text()); f != fail_copy.end())
            return std::unexpected(f->second);
        if (files.contains(target.text())) return std::unexpected(std::string("taken"));
        const auto source = files.find(file.text());
        if (source == files.end()) return std::unexpected(std::string("no such file"));
        // The copy gets the same version as its source, and the source stays, so both paths
        // describe identical content.
        files.emplace(target.text(), source->second);
        return {};
    }
    // One entry per page, so a listing of several entries takes several
    // pages.
    std::expected<RemotePage, std::string> list_folder(const RemotePath& folder, std::uint64_t offset,
                                                       std::uint64_t) override {
        std::lock_guard lock(mutex_);
        if (fail_list) return std::unexpected(*fail_list);
        std::vector<RemoteEntry> inside;
        // The trailing slash keeps similar names apart. For "/a" the prefix is "/a/", so
        // "/a/x.jpg" is inside, "/ab/x.jpg" is not, and "/a/b/x.jpg" is skipped because another
        // slash follows the prefix.
        const std::string prefix = folder.is_root() ? "/" : folder.text() + "/";
        for (const auto& [path, version] : files) {
            if (!path.starts_with(prefix) || path.find('/', prefix.size()) != std::string::npos) continue;
            RemoteEntry e;
            e.path = disk_path(path);
            e.name = path.substr(prefix.size());
            e.size = version.size;
            e.md5 = version.md5;
            e.modified = version.modified;
            inside.push_back(e);
        }
        RemotePage page;
        page.total = inside.size();
        page.offset = offset;
        // The requested limit is ignored, while total gives the full count. With three files,
        // offsets 0, 1 and 2 return one item each and offset 3 returns an empty page, so a caller
        // that stops after one page is noticed.
        page.limit = 1;
        if (offset < inside.size()) page.items.push_back(inside[offset]);
        return page;
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const RemotePath&) override {
        return std::unexpected(std::string("unused"));
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const RemotePath&) override {
        return std::optional<kavelon_domain::SourceBytes>();
    }
    std::expected<RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return std::unexpected(std::string("unused"));
    }
    // Returns a copy made under the lock, so it can be read while a worker still adds calls.
    std::vector<std::string> recorded() const {
        std::lock_guard lock(mutex_);
        return calls;
    }

private:
    mutable std::mutex mutex_;
};

// Holds the started jobs; the test runs or drops them.
struct HeldJobs {
    std::vector<std::function<void()>> jobs;

    // The returned function keeps a pointer to this object, which must outlive it and stay where
    // it is.
    std::function<void(std::function<void()>)> spawn() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void run_all() {
        // Taken out first because a running job may spawn another, and growing the vector during
        // the loop would invalidate it. Such new jobs wait for the next run_all.
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
    // Destroys the jobs and what they captured without running them, which is how a worker that
    // never answers is imitated.
    void drop_all() { jobs.clear(); }
};

// A null md5 means that no checksum is known; it is tested first because a string must not be
// built from a null pointer.
inline ResourceVersion version(std::uint64_t size, const char* md5) {
    return ResourceVersion{std::nullopt, size, md5 ? std::optional<std::string>(md5) : std::nullopt};
}

}  // namespace tags_test
