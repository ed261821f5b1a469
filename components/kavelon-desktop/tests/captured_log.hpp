#pragma once
// The program's logger writing to a temporary file for the test's length.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "captured_file.hpp"
#include "kavelon_desktop/logger.hpp"

namespace kavelon_test {

class CapturedLog : public ::testing::Test {
protected:
    void SetUp() override {
        kavelon_log::detail::reset_for_tests();
        out_ = std::tmpfile();
        ASSERT_TRUE(kavelon_desktop::install_logger(kavelon_desktop::logger_levels("warn"), out_));
    }
    void TearDown() override {
        kavelon_log::detail::reset_for_tests();
        std::fclose(out_);
    }
    std::string printed() { return read_all(out_); }
    std::FILE* out_ = nullptr;
};

}  // namespace kavelon_test
