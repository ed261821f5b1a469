// tools/no-leftovers, which scripts/test runs the tests under: what a
// command leaves running is killed and fails the run.

#include <gtest/gtest.h>

#include <string>

#include "kavelon_base/run_tool.hpp"

namespace {

TEST(NoLeftovers, WhatACommandLeavesRunningIsKilledAndFailsTheRun) {
    struct Case {
        const char* script;
        int status;
        bool reported;
    };
    const std::string tool = kavelon_base::shell_quoted(std::string(KAVELON_SOURCE_ROOT) + "/tools/no-leftovers");
    // A background process that ends by itself within about a second is tolerated. The last script
    // uses setsid to leave the session, so looking only at the command's process group would miss
    // it; its exit status 0 must become 1.
    for (const Case& c : {Case{"true", 0, false}, Case{"exit 4", 4, false}, Case{"(sleep 1 &); true", 0, false},
                          Case{"setsid sleep 300 & exit 0", 1, true}}) {
        // The script is quoted so that it reaches the inner sh as one argument.
        const auto run = kavelon_base::run_tool(tool + " sh -c " + kavelon_base::shell_quoted(c.script));
        EXPECT_EQ(run.status, c.status) << c.script << ": " << run.output;
        EXPECT_EQ(run.output.find("killed: ") != std::string::npos && run.output.find("sleep 300") != std::string::npos,
                  c.reported)
            << c.script << ": " << run.output;
    }
}

}  // namespace
