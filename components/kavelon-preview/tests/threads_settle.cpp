// Background threads of sessions and loaders end on their own after their
// owners are dropped. The program waits for them before it exits, so that
// leak checking sees a quiet process and a thread that never ends fails.

#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"

namespace preview_test {
namespace {

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class ThreadsSettle : public ::testing::Environment {
public:
    void TearDown() override {
        EXPECT_TRUE(wait_for([] { return thread_count() == 1; })) << thread_count() << " threads still run";
    }
};

const auto* const kSettle = ::testing::AddGlobalTestEnvironment(new ThreadsSettle);

}  // namespace
}  // namespace preview_test
