/*
 * Runs real shells and sleeps through ChildProcess and checks how they end, what they inherit and
 * what they report. A Pipe carries the child's output back, often a process id it echoed, and
 * ends() then watches that id in /proc, because a grandchild cannot be waited for from here. Reads
 * and waits are bounded, mostly by a minute, so a child that hangs fails its test instead of
 * stalling the run.
 */
#include "kavelon_base_testing/child_process.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

using kavelon_base_testing::ChildProcess;
using kavelon_base_testing::ChildSetup;
using namespace std::chrono_literals;

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        close_write();
        ::close(fds[0]);
    }
    // Safe to call repeatedly: the -1 marks the end as closed, so the destructor does not close a
    // descriptor number that may since have been reused.
    void close_write() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    // What came until the writers closed their ends, within a minute.
    std::string read_all() {
        // The pipe reports end of file only once every write end is closed, and this process holds
        // one of them. Without this the loop would sit in poll until its time-out.
        close_write();
        std::string out;
        char buf[256];
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 60'000) > 0) {
            const auto n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Reads one byte at a time so that nothing after the newline is taken from the pipe. Returns
    // what it has on end of file or time-out, so an empty result can mean that no line came.
    std::string line() {
        std::string out;
        char c = 0;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 60'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') out.push_back(c);
        return out;
    }
    int fds[2] = {-1, -1};
};

// Neither running nor waiting to be reaped by a live parent: gone, or a
// zombie of whoever adopted it. Waits up to a minute for it.
bool ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const auto close = text.rfind(')');
        // The state letter follows the command name, which is in parentheses and may itself
        // contain ')', hence the search from the end. In "12 (sh) Z 1" the last ')' is at index 5
        // and the state at index 7.
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

ChildSetup shell(const std::string& script, int stdout_fd) {
    return ChildSetup{.argv = {"sh", "-c", script}, .stdout_fd = stdout_fd};
}

TEST(ChildProcess, WhatItStartedEndsWithItWhetherItEndsOrIsDestroyed) {
    Pipe out;
    pid_t left = 0;
    {
        ChildProcess child(shell("sleep 300 & echo $!; exit 3", out.fds[1]));
        ASSERT_TRUE(child.started());
        // The background sleep inherits the pipe's write end, so end of file does not come while
        // it lives; line() needs only the newline.
        left = std::stoi(out.line());
        EXPECT_EQ(child.wait_for(60s), 3);
    }
    EXPECT_TRUE(ends(left)) << "the background sleep outlived its shell";

    Pipe again;
    pid_t shell_pid = 0;
    {
        ChildProcess child(shell("sleep 300 & echo $!; wait", again.fds[1]));
        left = std::stoi(again.line());
        shell_pid = child.pid();
        EXPECT_TRUE(child.running());
    }
    EXPECT_TRUE(ends(shell_pid));
    EXPECT_TRUE(ends(left));
}

// The test killed at its time-out: a process stands in for it, starts the
// child and is killed with SIGKILL.
TEST(ChildProcess, DiesWithTheProcessThatStartedIt) {
    Pipe out;
    const pid_t test = ::fork();
    if (test == 0) {
        // Runs in the forked process. It has to stay alive in pause() after reporting the id,
        // since leaving this block would run the destructor and end the sleep that way.
        ChildProcess child(ChildSetup{.argv = {"sleep", "300"}});
        const std::string pid = std::to_string(child.pid()) + "\n";
        (void)!::write(out.fds[1], pid.data(), pid.size());
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(test, 0);
    // With this copy closed, line() sees end of file if the forked process dies before writing,
    // and the test fails at once instead of after a minute.
    out.close_write();
    const std::string line = out.line();
    ASSERT_FALSE(line.empty());
    const pid_t sleeper = std::stoi(line);
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    EXPECT_TRUE(ends(sleeper)) << "the child outlived the process that started it";
}

TEST(ChildProcess, StopSignalsTheChildAndKillsOneThatStaysPastTheLimit) {
    struct Case {
        const char* trap;
        std::chrono::milliseconds limit;
        int status;
    };
    // The first trap exits by itself with 7. The empty trap makes the shell ignore SIGTERM, so
    // after 300 ms it has to be killed, and the status is 128 + 9 = 137.
    for (const Case& c : {Case{"exit 7", 60s, 7}, Case{"", 300ms, 128 + SIGKILL}}) {
        Pipe out;
        ChildProcess child(shell(std::string("trap '") + c.trap + "' TERM; echo up; while :; do sleep 0.05; done", out.fds[1]));
        // "up" is echoed after the trap is set. Signalling earlier could hit a shell that still
        // has the default action for SIGTERM.
        ASSERT_EQ(out.line(), "up");
        EXPECT_EQ(child.stop(SIGTERM, c.limit), c.status) << c.trap;
        EXPECT_FALSE(child.running());
    }
}

TEST(ChildProcess, KeepsOnlyTheDescriptorsItIsGiven) {
    // Plain pipe() does not set close-on-exec, so the stray ends would reach the child unless they
    // are closed on the way.
    Pipe given, stray, out;
    ChildSetup setup = shell("for fd in /proc/$$/fd/*; do echo ${fd##*/}; done", out.fds[1]);
    setup.pass_fds = {given.fds[1]};
    ChildProcess child(setup);
    ASSERT_EQ(child.wait_for(60s), 0);
    std::set<std::string> seen;
    std::istringstream lines(out.read_all());
    for (std::string fd; std::getline(lines, fd);) seen.insert(fd);
    EXPECT_TRUE(seen.contains(std::to_string(given.fds[1])));
    EXPECT_FALSE(seen.contains(std::to_string(stray.fds[0])));
    EXPECT_FALSE(seen.contains(std::to_string(stray.fds[1])));
}

TEST(ChildProcess, RunsWithTheGivenEnvironmentOrNotAtAll) {
    Pipe out;
    ChildSetup setup = shell("echo \"$ONLY/$HOME\"", out.fds[1]);
    // The list replaces the inherited environment instead of adding to it, so $HOME expands to
    // nothing and the output is "given/".
    setup.env = std::vector<std::string>{"ONLY=given"};
    ChildProcess child(setup);
    EXPECT_EQ(child.wait_for(60s), 0);
    EXPECT_EQ(out.read_all(), "given/\n");

    // One name is a path and the other has to be looked up in PATH; both must fail to start.
    for (const char* missing : {"/nonexistent/tool", "kavelon-no-such-tool"}) {
        ChildProcess none(ChildSetup{.argv = {missing}});
        EXPECT_FALSE(none.started()) << missing;
        EXPECT_EQ(none.stop(SIGTERM, 0ms), -1);
    }
}

}  // namespace
