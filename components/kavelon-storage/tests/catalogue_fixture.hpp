#pragma once
// A fresh catalogue file in a temporary folder, with raw access beside the
// store for planting rows the store itself would never write.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "storage_test_support.hpp"

namespace storage_test {

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = kavelon_storage::SqliteLocalStore::open_once(file);
        ASSERT_TRUE(opened.has_value()) << opened.error().display();
        store = std::move(*opened);
    }

    // A statement on the store's own connection, under its lock.
    int exec(const std::string& sql) {
        auto locked = store->connection();
        if (!locked) return -1;
        return sqlite3_exec(locked->get(), sql.c_str(), nullptr, nullptr, nullptr);
    }
    std::vector<std::string> rows(const std::string& sql) {
        RawDb raw(file);
        return raw.rows(sql);
    }
    std::string value(const std::string& sql) {
        RawDb raw(file);
        return raw.value(sql);
    }

    kavelon_base::TempDir dir;
    fs::path file = dir / "cache.db";
    std::shared_ptr<kavelon_storage::SqliteLocalStore> store;
};

// Succeeds or fails the test with the error's display text.
#define ASSERT_STORED(expr)                                                  \
    do {                                                                     \
        auto&& kavelon_r_ = (expr);                                          \
        ASSERT_TRUE(kavelon_r_.has_value()) << kavelon_r_.error().display(); \
    } while (0)

}  // namespace storage_test
