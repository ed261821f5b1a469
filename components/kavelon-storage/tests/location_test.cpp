/*
 * Checks which folder is chosen for data from three variables: an override, the XDG data folder
 * and the home folder, in that order. The table of cases passes the values in directly, while the
 * last test sets the real environment to check the same choice through default_data_dir. A blank
 * value is passed over, and so is an override that is not valid UTF-8.
 */
#include "kavelon_storage/location.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace loc = kavelon_storage::location;
using std::nullopt;

namespace {

struct Case {
    const char* name;
    std::optional<std::string_view> override_dir, xdg, home;
    // In the variables nullopt means not set; here it means that no folder can be chosen.
    std::optional<std::string> expected;
};

// Keeps test names short: without it the whole object is printed as bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ResolveDataDir : public ::testing::TestWithParam<Case> {};

TEST_P(ResolveDataDir, PicksFirstNonBlankVariable) {
    const Case& c = GetParam();
    const auto got = loc::resolve_data_dir(c.override_dir, c.xdg, c.home);
    if (!c.expected) {
        // The message is evaluated only when the check fails, and then got does hold a value.
        EXPECT_FALSE(got.has_value()) << got->string();
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->string(), *c.expected);
    }
}

// The override is used as it stands, spaces included, while kavelon is appended to the XDG folder
// and .local/share/kavelon to the home folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDataDir,
    ::testing::Values(
        Case{"override_verbatim", "  /data/x  ", "/xdg", "/home/u", "  /data/x  "},
        Case{"override_spaces_only", "   ", "/xdg", "/home/u", "/xdg/kavelon"},
        Case{"override_unicode_space_only", "\u3000\u00a0\t", nullopt, "/home/u",
             "/home/u/.local/share/kavelon"},
        Case{"override_not_utf8", "/data/\xff", nullopt, "/home/u", "/home/u/.local/share/kavelon"},
        Case{"override_overlong_encoding", "/\xc0\xaf", nullopt, "/home/u",
             "/home/u/.local/share/kavelon"},
        Case{"xdg_joined", nullopt, "/xdg", "/home/u", "/xdg/kavelon"},
        Case{"xdg_empty_falls_to_home", "", "", "/home/u", "/home/u/.local/share/kavelon"},
        Case{"home_with_unicode_name", nullopt, nullopt, "/home/\xd0\xb8", "/home/\xd0\xb8/.local/share/kavelon"},
        Case{"all_blank", " ", "\n", "", nullopt},
        Case{"all_unset", nullopt, nullopt, nullopt, nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultDataDir, ReadsProcessEnvironment) {
    const char* names[] = {"KAVELON_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // Copied into strings, since setenv may invalidate the pointers that getenv returned.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    }
    ::unsetenv("KAVELON_DATA_DIR");
    ::setenv("XDG_DATA_HOME", " ", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(loc::default_data_dir(), std::filesystem::path("/home/u/.local/share/kavelon"));
    ::setenv("KAVELON_DATA_DIR", "file:/x?mode=ro", 1);
    EXPECT_EQ(loc::default_data_dir(), std::filesystem::path("file:/x?mode=ro"));
    ::unsetenv("KAVELON_DATA_DIR");
    ::unsetenv("HOME");
    EXPECT_EQ(loc::default_data_dir(), std::nullopt);
    // The checks above are EXPECT and do not leave the test, so the environment is put back even
    // when one fails.
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace
