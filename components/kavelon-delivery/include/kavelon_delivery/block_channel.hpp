#pragma once
// The channel between one archive writer and the one stream that carries
// its blocks: at most 8 items, the writer waits while it is full. Both sides
// look again for a short while before they sleep, so a block costs no
// wake-up while both keep pace.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

using ByteItem = std::expected<ByteBlock, IoError>;

class BlockChannel {
public:
    static constexpr std::uint32_t kCapacity = 8;

    // False once the receiving end is gone; the item is dropped then.
    bool send(ByteItem&& item);
    // Nothing once the sending end is gone and every item was taken.
    std::optional<ByteItem> receive();
    void close_sender();
    void close_receiver();
    // Items queued now (tests).
    [[nodiscard]] std::uint32_t queued() const;

private:
    // Counters run modulo 2^31; the tail's top bit marks the sender gone.
    static constexpr std::uint32_t kMask = 0x7FFFFFFFu;
    static constexpr std::uint32_t kSenderGone = 0x80000000u;

    // A line each, so the two sides never write the same line.
    struct alignas(64) Slot {
        std::optional<ByteItem> item;
    };
    std::array<Slot, kCapacity> slots_;
    alignas(64) std::atomic<std::uint32_t> head_{0};
    alignas(64) std::atomic<std::uint32_t> tail_{0};
    std::atomic<bool> receiver_gone_{false};
};

// The two ends; each closes its side when it goes.
class BlockSender {
public:
    explicit BlockSender(std::shared_ptr<BlockChannel> channel) : channel_(std::move(channel)) {}
    BlockSender(BlockSender&&) noexcept = default;
    BlockSender& operator=(BlockSender&&) = delete;
    ~BlockSender() {
        if (channel_) channel_->close_sender();
    }
    bool send(ByteItem&& item) { return channel_ && channel_->send(std::move(item)); }

private:
    std::shared_ptr<BlockChannel> channel_;
};

class BlockReceiver {
public:
    explicit BlockReceiver(std::shared_ptr<BlockChannel> channel) : channel_(std::move(channel)) {}
    BlockReceiver(BlockReceiver&&) noexcept = default;
    BlockReceiver& operator=(BlockReceiver&&) = delete;
    ~BlockReceiver() {
        if (channel_) channel_->close_receiver();
    }
    std::optional<ByteItem> receive() { return channel_ ? channel_->receive() : std::nullopt; }
    [[nodiscard]] std::uint32_t queued() const { return channel_ ? channel_->queued() : 0; }

private:
    std::shared_ptr<BlockChannel> channel_;
};

std::pair<BlockSender, BlockReceiver> block_channel();

}  // namespace kavelon_delivery
