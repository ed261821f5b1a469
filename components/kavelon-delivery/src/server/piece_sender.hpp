#pragma once
// Sends a body made of file pieces to a socket with sendfile, so the bytes
// never pass through the program. Runs on the blocking pool, where a disk
// read may wait; it never waits for the socket itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "kavelon_delivery/reader.hpp"

namespace kavelon_delivery::server {

class PieceSender {
public:
    enum class Outcome { Ended, SocketFull, Failed };
    struct Report {
        Outcome outcome = Outcome::Failed;
        std::uint64_t sent = 0;
    };

    // `socket` is a non-blocking descriptor of its own, closed with the
    // sender, so the connection may close its socket at any time.
    PieceSender(int socket, std::shared_ptr<ByteStream> body) : socket_(socket), body_(std::move(body)) {}
    ~PieceSender();
    PieceSender(const PieceSender&) = delete;
    PieceSender& operator=(const PieceSender&) = delete;

    // Sends until the body ends, the socket is full or something fails.
    Report run();
    // Any thread: a running `run` ends before its next send.
    void stop() { stopped_ = true; }

private:
    int socket_;
    std::shared_ptr<ByteStream> body_;
    std::optional<FilePiece> piece_;  // what is left of the current piece
    std::atomic<bool> stopped_{false};
};

}  // namespace kavelon_delivery::server
