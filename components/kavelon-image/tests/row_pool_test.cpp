// The row pool serves threads that are still working while the process
// exits, as a detached render thread of a closing compare view does.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "edit/row_pool.hpp"

namespace {

namespace rows = kavelon_image::rows;

void keep_splitting_rows() {
    std::vector<unsigned char> pixels(4096 * 64);
    for (;;) {
        rows::parallel_for(64, 4096, [&](std::size_t b, std::size_t e) {
            for (std::size_t r = b; r < e; ++r)
                for (std::size_t x = 0; x < 4096; ++x) pixels[r * 4096 + x] = static_cast<unsigned char>(r + x);
        });
    }
}

TEST(RowPoolDeathTest, ExitWhileAThreadIsSplittingRowsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> started{0};
            for (int i = 0; i < 4; ++i) {
                std::thread([&started] {
                    started.fetch_add(1);
                    keep_splitting_rows();
                }).detach();
            }
            while (started.load() < 4) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
