// Several instances of the program starting at once on one data folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/preview_cache.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "storage_test_support.hpp"

namespace ks = kavelon_storage;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::RawDb;

namespace {

constexpr int kInstances = 8;

using Start = std::function<std::string(const fs::path& data)>;

// Each returns the error text of the open, empty on success.
std::string open_catalogue(const fs::path& data) {
    auto store = ks::SqliteLocalStore::open_in(data);
    return store ? std::string() : store.error().display();
}

std::string open_previews(const fs::path& data) {
    auto previews = ks::PreviewCache::open(data / "previews.db", data / "previews");
    return previews ? std::string() : previews.error().display();
}

struct Outcome {
    // Raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS; a plain comparison with
    // an exit code would misread it.
    int status = 0;
    std::string error;
};

// Forks every instance, lets them all go at the same moment through a
// pipe closed at once, and collects each one's exit status and error text.
std::vector<Outcome> start_together(const fs::path& data, const Start& start) {
    // Nobody ever writes to the gate. The children block in read until the last write end is
    // closed, which gives them end of file together; that is why each child closes its own
    // inherited copy first, since one kept open would leave every child waiting.
    int gate[2];
    if (::pipe(gate) != 0) return {};
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < kInstances; ++i) {
        int report[2];
        if (::pipe(report) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            ::close(report[0]);
            char c;
            (void)::read(gate[0], &c, 1);
            const std::string error = start(data);
            // Memory is not shared after fork, so the text travels through the pipe. _exit then
            // skips the exit handlers and buffered output the child inherited from the test
            // program.
            if (!error.empty()) (void)::write(report[1], error.data(), error.size());
            ::_exit(error.empty() ? 0 : 1);
        }
        ::close(report[1]);
        // The parent has dropped its write end before the next fork, so no later child inherits it
        // and the end of this child brings end of file to the loop below.
        children.emplace_back(pid, report[0]);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<Outcome> outcomes;
    for (auto [pid, fd] : children) {
        Outcome o;
        char buf[512];
        // Reading to end of file comes before waitpid: a child with a text larger than the pipe
        // holds would otherwise block in write while the parent waited for it to exit.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) o.error.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        ::waitpid(pid, &o.status, 0);
        outcomes.push_back(o);
    }
    return outcomes;
}

// An index as an older release left it: version 1, no `bytes` column.
void make_old_index(const fs::path& data) {
    fs::create_directories(data);
    RawDb raw(data / "previews.db");
    // The single row is there to be lost: the case built on this index expects version 2, a
    // `bytes` column and an empty table.
    raw.exec(
        "CREATE TABLE previews (content_hash INTEGER NOT NULL, relative_path TEXT NOT NULL, width INTEGER NOT "
        "NULL, height INTEGER NOT NULL, perceptual_hash INTEGER NOT NULL, created_at INTEGER NOT NULL, "
        "last_used_at INTEGER NOT NULL, PRIMARY KEY (content_hash, relative_path)); INSERT INTO previews VALUES "
        "(1, 'a', 1, 1, 0, 0, 0); PRAGMA user_version = 1;");
}

void make_catalogue_of_version_4(const fs::path& data) {
    fs::create_directories(data);
    RawDb raw(data / "cache.db");
    for (const auto& m : ks::sqlite::MIGRATIONS) {
        // Steps after 4 are left for the instances to race over.
        if (m.version <= 4) raw.exec(std::string(m.sql));
    }
    raw.exec("PRAGMA user_version = 4;");
}

struct StartCase {
    const char* name;
    std::function<void(const fs::path& data)> prepare;
    Start start;
    // The file every instance opened and the checks on it afterwards.
    const char* file;
    std::vector<std::pair<const char*, const char*>> expected;
};

TEST(ConcurrentStart, EveryInstanceOpensTheSameDataFolder) {
    const auto nothing = [](const fs::path&) {};
    const StartCase cases[] = {
        {"empty folder, catalogue", nothing, open_catalogue, "cache.db",
         {{"PRAGMA user_version", "9"}, {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", "8"}}},
        {"catalogue of version 4", make_catalogue_of_version_4, open_catalogue, "cache.db",
         {{"PRAGMA user_version", "9"}, {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", "8"}}},
        {"empty folder, preview store", nothing, open_previews, "previews.db",
         {{"PRAGMA user_version", "2"}, {"PRAGMA journal_mode", "wal"}}},
        {"older preview index", make_old_index, open_previews, "previews.db",
         {{"PRAGMA user_version", "2"},
          {"SELECT COUNT(*) FROM pragma_table_info('previews') WHERE name = 'bytes'", "1"},
          {"SELECT COUNT(*) FROM previews", "0"}}},
    };
    for (const auto& c : cases) {
        // A new folder each round puts the instances in front of the prepared state again; on a
        // reused one the work they compete for would already be done.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            kavelon_base::TempDir dir;
            const fs::path data = dir / "data";
            c.prepare(data);
            const auto outcomes = start_together(data, c.start);
            ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kInstances));
            for (const auto& o : outcomes) {
                // A child killed by a signal fails here too, though its error text may be empty.
                EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.error;
            }
            // A file half made by one instance must not be taken for a damaged one by another and
            // set aside under such a name.
            for (const auto& name : names_in(data)) {
                EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
            }
            RawDb raw(data / c.file);
            for (const auto& [sql, value] : c.expected) EXPECT_EQ(raw.value(sql), value) << sql;
        }
    }
}

}  // namespace
