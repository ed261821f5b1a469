#pragma once
// Decoded bands handed to a thread of their own that reduces them, so the
// decoding thread never waits for the reduction: a large frame's tiers are
// then ready about when its last row is decoded. A few bands are in flight
// at once, each in a slot that the decoder writes and the reducer reads.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kavelon_base/worker.hpp"

namespace kavelon_preview {

class BandPipe {
public:
    using Reduce = std::function<void(const std::uint8_t* rows, std::uint32_t count)>;

    // Starts the reducing thread; none when the system gives no thread.
    static std::unique_ptr<BandPipe> start(std::size_t slot_bytes, Reduce reduce);
    BandPipe(const BandPipe&) = delete;
    BandPipe& operator=(const BandPipe&) = delete;
    // Waits for the bands handed over.
    ~BandPipe();

    // A free slot for the next band, waiting while every slot is in use.
    std::uint8_t* slot();
    // The slot last given holds `count` rows.
    void publish(std::uint32_t count);
    // Returns once every band published was reduced.
    void finish();

private:
    // Enough to ride out a reducer that waits a few milliseconds for a
    // processor on a busy machine.
    static constexpr std::size_t kSlots = 8;
    BandPipe(std::size_t slot_bytes, Reduce reduce);
    void run();

    Reduce reduce_;
    std::vector<std::unique_ptr<std::uint8_t[]>> slots_;  // written before read
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;                             // slots the decoder may write
    std::deque<std::pair<std::size_t, std::uint32_t>> ready_;  // slots to reduce, with their rows
    std::size_t writing_ = 0;
    bool ended_ = false;
    kavelon_base::Worker thread_;
};

}  // namespace kavelon_preview
