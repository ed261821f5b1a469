/*
 * Lets a test look at what the store leaves on disk without going through the store. RawDb runs
 * SQL on its own connection, while the free functions read, replace and list files. When opening,
 * exec() or preparing a query fails, RawDb records a nonfatal test failure and carries on, so the
 * calling test is marked failed but still runs to its end.
 */
#pragma once
// Helpers for the storage tests: raw SQLite access to a file, byte-exact
// file reads and the capturing log sink.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavelon_base/log_capture.hpp"

namespace storage_test {

namespace fs = std::filesystem;

// An independent connection to a database file, outside the store code.
class RawDb {
public:
    explicit RawDb(const fs::path& path) {
        // SQLITE_OPEN_CREATE means a missing file is created rather than reported.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        }
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* get() const { return db_; }

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (err ? err : "?");
        }
        // SQLite allocates the error text, so it must be released here; after a success the
        // pointer is null and this does nothing.
        sqlite3_free(err);
    }
    // For statements that may fail on purpose: the result code goes to the caller and no test
    // failure is recorded.
    int exec_rc(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row, columns joined with "|", NULL as "NULL".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (c) row += '|';
                // This pointer lasts only until the next step or finalize, so the text is copied
                // into the row at once.
                const auto* text = sqlite3_column_text(stmt, c);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string value(const std::string& sql) {
        auto r = rows(sql);
        // The marker keeps "no row came back" apart from a row holding an empty string.
        return r.empty() ? std::string("<no row>") : r.front();
    }

private:
    sqlite3* db_ = nullptr;
};

// A file that cannot be opened reads as an empty string.
inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

using kavelon_log::CapturedRecord;
using kavelon_log::LogCapture;

}  // namespace storage_test
