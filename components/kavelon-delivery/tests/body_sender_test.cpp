// Sending file pieces to a socket: ends, a full socket, a closed peer.

#include "server/body_sender.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/file_range.hpp"

namespace kavelon_delivery::server {
namespace {

using Outcome = BodySender::Outcome;

struct Pair {
    int ours = -1;
    int theirs = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            ours = fds[0];
            theirs = fds[1];
            ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
        }
    }
    // A test may close theirs itself and leave -1 behind, as the closed-peer test does; the check
    // then avoids a second close of a number the system may have given out again.
    ~Pair() {
        if (theirs >= 0) ::close(theirs);
    }
    // Takes what has arrived so far and does not wait for more: with MSG_DONTWAIT, recv returns -1
    // once the buffer is empty, and that ends the loop.
    std::string read_all() {
        std::string out;
        char buf[65536];
        ssize_t n = 0;
        while ((n = ::recv(theirs, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
};

struct Sending {
    kavelon_base::TempDir dir;
    std::string bytes;
    Pair pair;
    std::unique_ptr<BodySender> sender;

    explicit Sending(std::size_t size) : bytes(size, '\0') {
        // 31 shares no factor with 253, so the pattern repeats only every 253 bytes and misplaced
        // pieces show in a comparison; byte 9 is 279 % 253 = 26.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 253);
        std::ofstream(dir / "f", std::ios::binary) << bytes;
        sender = std::make_unique<BodySender>(pair.ours, std::shared_ptr<ByteStream>(*open_file_range(dir / "f", 0, size)));
    }
};

TEST(BodySender, SendsTheWholeRangeAndEnds) {
    Sending s(100'000);
    const auto report = s.sender->run();
    EXPECT_EQ(report.outcome, Outcome::Ended);
    EXPECT_EQ(report.sent, s.bytes.size());
    EXPECT_EQ(s.pair.read_all(), s.bytes);
}

TEST(BodySender, AFullSocketEndsTheRunAndTheNextOneGoesOn) {
    Sending s(8u << 20);
    std::string got;
    std::uint64_t sent = 0;
    int full = 0;
    // One thread both sends and reads, so a run has to return before the socket can be emptied.
    // The bound turns a sender without progress into a failure instead of a hang.
    for (int runs = 0; runs < 10'000; ++runs) {
        const auto report = s.sender->run();
        sent += report.sent;
        got += s.pair.read_all();
        if (report.outcome == Outcome::Ended) break;
        ASSERT_EQ(report.outcome, Outcome::SocketFull);
        ++full;
    }
    EXPECT_GT(full, 0);
    EXPECT_EQ(sent, s.bytes.size());
    EXPECT_EQ(got, s.bytes);
}

TEST(BodySender, AClosedPeerFailsTheRunWithoutKillingTheProcess) {
    struct sigaction dfl {};
    struct sigaction old {};
    // The default action of SIGPIPE ends the process. Setting it keeps an inherited ignored signal
    // from hiding one that the sender raises.
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, &old);
    Sending s(4u << 20);
    ::close(std::exchange(s.pair.theirs, -1));
    EXPECT_EQ(s.sender->run().outcome, Outcome::Failed);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    ::sigaction(SIGPIPE, &old, nullptr);
}

TEST(BodySender, AStoppedSenderSendsNothing) {
    Sending s(1000);
    s.sender->stop();
    const auto report = s.sender->run();
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_EQ(report.sent, 0u);
    EXPECT_EQ(s.pair.read_all(), "");
}

}  // namespace
}  // namespace kavelon_delivery::server
