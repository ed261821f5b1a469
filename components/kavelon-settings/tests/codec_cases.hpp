#pragma once
// Tables of stored texts and the values they decode to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavelon_settings/setting.hpp"

namespace settings_test {

template <class S>
struct TextCase {
    const char* name;
    std::string text;
    typename S::Value want;
};

template <class S>
void expect_decodes(const std::vector<TextCase<S>>& cases) {
    for (const auto& c : cases) {
        const auto got = S::decode(c.text);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(*got, c.want) << c.name << ": \"" << c.text << "\"";
    }
}

// The value after `change` was applied to `start`.
template <class T, class Change>
T with(T start, Change&& change) {
    change(start);
    return start;
}

}  // namespace settings_test
