#pragma once
// A group of tiers decoding on a thread of its own while the request makes
// its first tier. Dropped before its result is taken, it stops at its next
// band.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tier_groups.hpp"

namespace kavelon_preview {

class DecodeBeside {
public:
    // `work` is given a question it asks between bands: whether the result
    // is still wanted. None when the system gives no thread.
    using Work = std::function<MadeTiers(const std::function<bool()>& abandoned)>;
    static std::optional<DecodeBeside> start(Work work);

    DecodeBeside(DecodeBeside&&) noexcept = default;
    ~DecodeBeside();
    // Waits for the result.
    MadeTiers get();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<MadeTiers> made;
        std::atomic<bool> abandoned{false};
    };
    explicit DecodeBeside(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace kavelon_preview
