#include "kavelon_desktop/self_test.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kavelon_base/temp_dir.hpp"

namespace {


namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(HeadlessSelfTest, RunsPrintsWritesAndPasses) {
    kavelon_base::TempDir tmp;
    const fs::path reports = tmp / "reports";
    ScopedEnv dir("KAVELON_SELF_TEST_DIR", reports.string());
    ScopedEnv work("TMPDIR", tmp.path().string());
    ScopedEnv images("KAVELON_SELF_TEST_IMAGES", (tmp / "no-such-folder").string());

    const std::vector<std::string> args = {"kavelon", "--self-test"};
    testing::internal::CaptureStdout();
    const int status = kavelon_desktop::run_headless_self_test(args);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0) << printed;
    const std::string text = read_file(reports / "self-test-report.txt");
    EXPECT_EQ(printed, text);
    EXPECT_EQ(text.rfind("Kavelon self-test 1.507.0\n", 0), 0u);
    EXPECT_NE(text.find("result: PASS (6/6 steps passed, "), std::string::npos) << text;
    const std::string json = read_file(reports / "self-test-report.json");
    EXPECT_NE(json.find("\"id\": \"pipeline-exif\""), std::string::npos);
    // Only the report folder is left in the temporary folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), {}), 1);
}


}  // namespace
