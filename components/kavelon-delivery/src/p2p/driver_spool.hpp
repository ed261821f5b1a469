#pragma once
// The receiving side's spool: a pump takes every message off the channel as
// it arrives and appends it to a hidden file, so a sender that runs ahead of
// the receiver's confirmation or its disk never fills memory; one reader
// takes the records back in order.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kavelon_delivery/p2p/driver.hpp"

namespace kavelon_delivery {

class InternetDriver::Spool {
public:
    // Reads `n` bytes of the spool file at `at`; false when they cannot be
    // read. The plain read unless a test holds it.
    using ReadAt = std::function<bool(int fd, std::uint8_t* p, std::size_t n, off_t at)>;

    static std::expected<std::unique_ptr<Spool>, IoError> create(const std::filesystem::path& folder,
                                                                 PeerConnection& peer, ReadAt read_at = {});
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // The next record, as the channel would have given it.
    std::expected<Incoming, DriverError> take(std::chrono::milliseconds wait);
    // Bytes held and not handed out yet.
    [[nodiscard]] std::uint64_t pending() const;

private:
    Spool(int fd, std::filesystem::path path, PeerConnection& peer, ReadAt read_at);
    void pump();

    int fd_;
    std::filesystem::path path_;
    PeerConnection& peer_;
    ReadAt read_at_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::uint64_t read_ = 0;
    std::uint64_t write_ = 0;
    std::optional<IoError> error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kavelon_delivery
