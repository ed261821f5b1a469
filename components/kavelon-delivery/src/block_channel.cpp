/*
 * A bounded queue that passes items from one sending thread to one receiving thread without a
 * lock. The sender fills a slot and then advances tail_; the receiver empties it and then advances
 * head_, so each counter tells the other side what it may touch. A side that cannot proceed spins
 * for a while, then sleeps on the other side's counter. Closing either end changes the counter its
 * peer sleeps on.
 */
#include "kavelon_delivery/block_channel.hpp"

namespace kavelon_delivery {
namespace {

// Some tens of microseconds of looking before a sleep.
constexpr int kSpins = 2000;

inline void cpu_relax() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

bool BlockChannel::send(ByteItem&& item) {
    for (int spin = 0;; ++spin) {
        if (receiver_gone_.load(std::memory_order_acquire)) return false;
        const std::uint32_t head = head_.load(std::memory_order_acquire);
        const std::uint32_t tail = tail_.load(std::memory_order_relaxed) & kMask;
        if (((tail - head) & kMask) < kCapacity) {
            slots_[tail % kCapacity].item.emplace(std::move(item));
            // Release makes the filled slot visible before the new tail. The store also drops the
            // kSenderGone bit, so close_sender has to come after the last send.
            tail_.store((tail + 1) & kMask, std::memory_order_release);
            tail_.notify_one();
            return true;
        }
        if (spin < kSpins) {
            cpu_relax();
            continue;
        }
        // Sleeps only while the head is still the value found full, so a receive in between is not
        // missed.
        head_.wait(head, std::memory_order_acquire);
    }
}

std::optional<ByteItem> BlockChannel::receive() {
    for (int spin = 0;; ++spin) {
        const std::uint32_t tail = tail_.load(std::memory_order_acquire);
        const std::uint32_t head = head_.load(std::memory_order_relaxed);
        if ((((tail & kMask) - head) & kMask) != 0) {
            auto& slot = slots_[head % kCapacity].item;
            ByteItem item = std::move(*slot);
            slot.reset();
            head_.store((head + 1) & kMask, std::memory_order_release);
            head_.notify_one();
            return item;
        }
        // Looked at only once the queue is empty: items sent before the close are still handed
        // out.
        if ((tail & kSenderGone) != 0) return std::nullopt;
        if (spin < kSpins) {
            cpu_relax();
            continue;
        }
        tail_.wait(tail, std::memory_order_acquire);
    }
}

void BlockChannel::close_sender() {
    tail_.fetch_or(kSenderGone, std::memory_order_release);
    tail_.notify_all();
}

void BlockChannel::close_receiver() {
    receiver_gone_.store(true, std::memory_order_release);
    // Moves the head so a waiting sender wakes and sees the end; the queued
    // items go with the channel.
    head_.store((head_.load(std::memory_order_relaxed) + 1) & kMask, std::memory_order_release);
    head_.notify_all();
}

std::uint32_t BlockChannel::queued() const {
    return ((tail_.load(std::memory_order_acquire) & kMask) - head_.load(std::memory_order_acquire)) & kMask;
}

std::pair<BlockSender, BlockReceiver> block_channel() {
    auto channel = std::make_shared<BlockChannel>();
    return {BlockSender(channel), BlockReceiver(channel)};
}

}  // namespace kavelon_delivery
