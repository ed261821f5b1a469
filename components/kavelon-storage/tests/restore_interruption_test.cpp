// A restore stopped dead at any point, and the next start after it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/restore.hpp"
#include "storage_test_support.hpp"

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
namespace sq = kavelon_storage::sqlite;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::read_bytes;
using storage_test::write_bytes;

namespace {

// The setting is overwritten by each call while the tags add up. After "backup" and "live" the
// catalogue therefore holds the setting "live" and both tags, which tells it from the backup at a
// glance.
void mark(ks::SqliteLocalStore& store, const std::string& text) {
    ASSERT_TRUE(store.set_setting("key", text).has_value());
    ASSERT_TRUE(store
                    .upsert_tag_inner(kd::Tag{kd::TagId("tag-" + text), *kd::TagName::parse("name " + text),
                                              {1, 2, 3}, 0, true})
                    .has_value());
}

class RestoreInterruption : public ::testing::Test {
protected:
    // A catalogue holding "live" and a backup of it from when it held "backup".
    void SetUp() override {
        // The store is closed when SetUp returns, so the tests may copy, delete and replace the
        // data folder.
        auto store = ks::SqliteLocalStore::open_in(data);
        ASSERT_TRUE(store.has_value());
        mark(**store, "backup");
        // The backup is taken between the two marks, so it lacks everything that "live" adds.
        ASSERT_TRUE((*store)->backup_to(backup).has_value());
        mark(**store, "live");
        backup_bytes = read_bytes(backup);
    }

    // What the next start sees: the setting and the tags of the catalogue.
    std::string after_start() {
        // Opening is the step under test, as it finishes or undoes an interrupted restore.
        // Failures come back as text in angle brackets, which matches neither expected state and
        // shows the cause in the test output.
        auto store = ks::SqliteLocalStore::open_in(data);
        if (!store) return "<" + store.error().display() + ">";
        auto value = (*store)->get_setting("key");
        auto tags = (*store)->tag_snapshot_inner();
        if (!value || !tags) return "<unreadable>";
        std::string seen = value->value_or("<none>");
        for (const auto& tag : tags->tags) seen += " " + tag.id.text();
        return seen;
    }

    std::vector<std::string> names_with(std::string_view part) {
        std::vector<std::string> out;
        for (const auto& n : names_in(data)) {
            if (n.find(part) != std::string::npos) out.push_back(n);
        }
        return out;
    }

    kavelon_base::TempDir dir;
    fs::path data = dir / "data";
    fs::path live = data / "cache.db";
    // The backup lies outside the data folder, so it survives when a test deletes and rebuilds
    // that folder.
    fs::path backup = dir / "saved.sqlite";
    std::string backup_bytes;
};

// The two whole states a start may show, written as after_start() builds them: the setting, then
// the tag ids.
constexpr const char* kLive = "live tag-backup tag-live";
constexpr const char* kRestored = "backup tag-backup";

enum class When { Before, After };

// Restores in a child process that is killed with SIGKILL right before or
// right after the file operation numbered `at` (counted over the copy, the
// links and the renames). True when it was killed there; false when the
// restore ended first.
bool killed_restore(const fs::path& data, const fs::path& backup, int at, When when, bool links) {
    // A separate process is needed because SIGKILL runs no destructors and no cleanup. The files
    // stay exactly as they were at that moment.
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto store = ks::SqliteLocalStore::open_in(data);
        // The child leaves through _exit on each path. A normal return would carry on with the
        // parent's tests in a second process and delete the shared temporary folder.
        if (!store) ::_exit(2);
        int calls = 0;
        const auto step = [&](auto&& op) {
            // The counter moves once for each operation, whichever kind it is, so one number can
            // address any step of the restore.
            const bool here = calls++ == at;
            if (here && when == When::Before) ::raise(SIGKILL);
            auto outcome = op();
            if (here && when == When::After) ::raise(SIGKILL);
            return outcome;
        };
        const auto real = sq::RestoreFileOps::system();
        sq::RestoreFileOps ops{
            [&](const fs::path& a, const fs::path& b) { return step([&] { return real.rename(a, b); }); },
            [&](const fs::path& a, const fs::path& b) {
                // Without links the call fails as on a file system that lacks them. It still
                // counts as a step, so the moments around the failed link are tried too.
                return step([&] {
                    return links ? real.link(a, b) : std::make_error_code(std::errc::operation_not_permitted);
                });
            },
            [&](sqlite3* source, const fs::path& to) { return step([&] { return real.copy(source, to); }); },
        };
        ::_exit(sq::restore_with(**store, backup, ops) ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by SIGKILL is the planned stop. Any other end must be exit code 0, as 2 means the
    // store did not open and 3 that the restore failed.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restore failed: " << status;
    return false;
}

TEST_F(RestoreInterruption, AKilledRestoreAlwaysLeavesAWholeCatalogue) {
    const fs::path pristine = dir / "pristine";
    // Each round starts from this copy, so what one kill leaves behind cannot affect the next.
    fs::copy(data, pristine);
    int kills = 0;
    for (bool links : {true, false}) {
        for (When when : {When::Before, When::After}) {
            // The loop has no upper bound because the number of steps belongs to the restore. It
            // ends once `at` lies past the last step and the restore runs to its end.
            for (int at = 0;; ++at) {
                SCOPED_TRACE(testing::Message() << (links ? "links" : "no links") << ", "
                                                << (when == When::Before ? "before" : "after") << " step " << at);
                fs::remove_all(data);
                fs::copy(pristine, data);
                const bool killed = killed_restore(data, backup, at, when, links);
                // The first start after the kill comes before the other checks, as it does the
                // recovery they look at.
                const std::string seen = after_start();
                if (!killed) {
                    EXPECT_EQ(seen, kRestored);
                    break;
                }
                ++kills;
                // Either state is right, depending on how far the restore came. A mixture, an
                // empty catalogue or an error text is not.
                EXPECT_TRUE(seen == kLive || seen == kRestored) << seen;
                EXPECT_EQ(read_bytes(backup), backup_bytes);
                // A stopped restore must not make the start take the live catalogue for a damaged
                // one and quarantine it.
                EXPECT_TRUE(names_with("corrupt").empty());
                // The folder is fit for the next restore at once.
                auto store = ks::SqliteLocalStore::open_in(data);
                ASSERT_TRUE(store.has_value());
                ASSERT_TRUE((*store)->restore_from(backup).has_value());
                // Closes the catalogue before after_start() opens the same folder again.
                store->reset();
                EXPECT_EQ(after_start(), kRestored);
            }
        }
    }
    // Copy, link and rename, each from both sides, and one more rename
    // where links are missing.
    EXPECT_GE(kills, 14);
}

struct StartCase {
    const char* name;
    // Puts the data folder into the state that the stopped restore left, starting from an
    // untouched catalogue.
    std::function<void(const fs::path& data, const fs::path& live)> leave;
    const char* seen;
    std::vector<std::string> warnings;  // the start of each warning's text
};

// A complete copy is put into place even though the live file is gone. A cut or empty copy is not
// used, and the file set aside comes back instead.
TEST_F(RestoreInterruption, NextStartFinishesOrUndoesWhatAStoppedRestoreLeft) {
    // States an older restore could leave as well: it moved the live file
    // aside before it copied the backup.
    const fs::path part = sq::append_suffix(live, ".part");
    const auto set_live_aside = [](const fs::path& live) {
        ASSERT_TRUE(sq::move_aside(live).has_value());
    };
    const StartCase cases[] = {
        {"live file aside, whole copy",
         [&](const fs::path&, const fs::path& live) {
             // With the live file moved away, the part file and the "bak" copy are the two sources
             // from which the start can rebuild the catalogue.
             set_live_aside(live);
             fs::copy_file(backup, part);
         },
         kRestored,
         {"восстановление кэша было прервано"}},
        {"live file aside, copy cut short",
         [&](const fs::path&, const fs::path& live) {
             set_live_aside(live);
             write_bytes(part, backup_bytes.substr(0, backup_bytes.size() / 2));
         },
         kLive,
         {"незавершённая копия восстановления кэша сохранена", "кэш возвращён из копии"}},
        {"live file aside, empty copy",
         [&](const fs::path&, const fs::path& live) {
             set_live_aside(live);
             write_bytes(part, "");
         },
         kLive,
         {"незавершённая копия восстановления кэша сохранена", "кэш возвращён из копии"}},
        {"live file in place, copy cut short",
         [&](const fs::path&, const fs::path&) { write_bytes(part, backup_bytes.substr(0, 4096)); },
         kLive,
         {}},
    };
    const fs::path pristine = dir / "pristine";
    fs::copy(data, pristine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::copy(pristine, data);
        c.leave(data, live);
        // Read before the start, which may move the part file into place or give it another name.
        const std::string left_part = read_bytes(part);
        // The capture begins after the state is set up, so it holds the messages of this one
        // start.
        storage_test::LogCapture log;
        EXPECT_EQ(after_start(), c.seen);

        std::vector<std::string> warnings;
        for (const auto& r : log.records()) {
            if (r.level != kavelon_log::Level::Warn) continue;
            warnings.push_back(r.message);
            // Warnings must not reveal where the user's data lies, so the folder's path may not
            // appear in them.
            EXPECT_EQ(r.message.find(dir.path().string()), std::string::npos) << r.message;
        }
        // Fatal on a mismatch, because the loop below indexes both lists by the same position. The
        // order of the warnings is checked with it.
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i];
        // A copy that did not go into place is still there, under its name
        // or as a "corrupt" copy.
        if (c.seen == std::string(kLive)) {
            // If neither name exists, at(0) throws and the test fails instead of reading a file
            // that is not there.
            const auto kept = fs::exists(part) ? part : data / names_with("cache.db.part.corrupt-").at(0);
            EXPECT_EQ(read_bytes(kept), left_part);
        }
    }
}

}  // namespace
