#pragma once
// Sends a body of pieces to a socket: bytes with send, ranges of files with
// sendfile, so that those never pass through the program. Runs on the
// blocking pool, where a disk read may wait; it waits for a full socket
// only a few milliseconds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kavelon_delivery/reader.hpp"

namespace kavelon_delivery::server {

class BodySender {
public:
    enum class Outcome { Ended, SocketFull, Failed };
    struct Report {
        Outcome outcome = Outcome::Failed;
        // Bytes of the body; the chunk lines are not counted.
        std::uint64_t sent = 0;
    };

    // `socket` is a non-blocking descriptor of its own, closed with the
    // sender, so the connection may close its socket at any time. When
    // `chunked`, each piece leaves as one chunk; the last chunk, which ends
    // the body, is the caller's.
    BodySender(int socket, std::shared_ptr<ByteStream> body, bool chunked = false)
        : socket_(socket), body_(std::move(body)), chunked_(chunked) {}
    ~BodySender();
    BodySender(const BodySender&) = delete;
    BodySender& operator=(const BodySender&) = delete;

    // Sends until the body ends, the socket stays full or something fails.
    Report run();
    // Any thread: a running `run` ends before its next send.
    void stop() { stopped_ = true; }
    // Any thread: grows whenever a piece comes or bytes leave.
    [[nodiscard]] std::uint64_t progress() const { return progress_.load(); }

private:
    enum class Step { Done, Again, Full, Failed };
    Step take();
    Step send_lines(bool more);
    Step send_piece(Report& report);
    Step sent(ssize_t n, Report* report);
    [[nodiscard]] bool writable_soon() const;

    int socket_;
    std::shared_ptr<ByteStream> body_;
    bool chunked_;
    // Chunk lines still to send before the piece.
    std::string lines_;
    // What is left of the current piece; of a block, from `block_at_`.
    std::optional<Piece> piece_;
    std::size_t block_at_ = 0;
    bool ended_ = false;
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint64_t> progress_{0};
};

}  // namespace kavelon_delivery::server
