/*
 * Wraps a response body so that it stops when its transfer session ends and gives up its slot when
 * it stalls. Guarded passes items from the source and raises a shared activity counter for each;
 * Watchdog compares that counter between timer expiries and releases the slot if it has not moved.
 * Destroying the body tells the watchdog to finish. The two sides share only the counter and the
 * slot, and the watchdog touches its own state on a strand.
 */
#include "kavelon_delivery/server/body.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace kavelon_delivery::server::body {
namespace {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

// Gives the slot back when a whole period passes without an item leaving
// the body; ends as soon as the body is gone.
class Watchdog : public std::enable_shared_from_this<Watchdog> {
public:
    Watchdog(boost::asio::io_context& io, std::chrono::nanoseconds limit,
             std::shared_ptr<std::atomic<std::uint64_t>> activity, std::shared_ptr<SlotGuard> slot)
        : strand_(boost::asio::make_strand(io)), timer_(strand_), limit_(limit), activity_(std::move(activity)),
          slot_(std::move(slot)) {}

    void start() {
        boost::asio::post(strand_, [self = shared_from_this()] { self->arm(); });
    }
    // The body is gone.
    void finish() {
        // Posted because the body may be destroyed on another thread, while the timer and flags
        // belong to the strand. The flag is needed besides the cancel, since an expired timer's
        // handler may already be queued.
        boost::asio::post(strand_, [self = shared_from_this()] {
            self->finished_ = true;
            self->timer_.cancel();
            self->slot_.reset();
        });
    }

private:
    void arm() {
        // With a limit of kNoTimer or more no timer runs, and the slot stays held until the body
        // goes.
        if (finished_ || !slot_ || limit_ >= kNoTimer) return;
        const std::uint64_t seen = activity_->load();
        timer_.expires_after(limit_);
        timer_.async_wait([self = shared_from_this(), seen](boost::system::error_code) {
            if (self->finished_ || !self->slot_) return;
            // A stall is noticed after one to two periods. With a limit of 30 seconds and the last
            // item 1 second after arming, the expiry at 30 sees a change and rearms, and the one
            // at 60 releases the slot.
            if (self->activity_->load() != seen) return self->arm();
            self->slot_->release();
            self->slot_.reset();
        });
    }

    Strand strand_;
    boost::asio::steady_timer timer_;
    std::chrono::nanoseconds limit_;
    std::shared_ptr<std::atomic<std::uint64_t>> activity_;
    std::shared_ptr<SlotGuard> slot_;
    bool finished_ = false;
};

class Guarded final : public ByteStream {
public:
    Guarded(std::unique_ptr<ByteStream> source, TransferSession session, std::shared_ptr<const Clock> clock,
            std::shared_ptr<std::atomic<std::uint64_t>> activity, std::shared_ptr<SlotGuard> slot,
            std::shared_ptr<Watchdog> watchdog)
        : source_(std::move(source)), session_(std::move(session)), clock_(std::move(clock)),
          activity_(std::move(activity)), slot_(std::move(slot)), watchdog_(std::move(watchdog)) {}
    ~Guarded() override {
        if (watchdog_) watchdog_->finish();
    }

    std::optional<ByteItem> next() override {
        return guard([&] { return source_->next(); });
    }
    [[nodiscard]] bool gives_file_pieces() const override { return source_ && source_->gives_file_pieces(); }
    std::optional<PieceItem> next_piece(std::size_t max) override {
        return guard([&] { return source_->next_piece(max); });
    }
    // The source's length would not hold, because guard() can end the body early.
    [[nodiscard]] std::optional<std::uint64_t> length() const override { return std::nullopt; }
    void give_back(ByteBlock block) override {
        if (source_) source_->give_back(std::move(block));
    }

private:
    // Blocks and pieces alike: nothing more once the session is over.
    template <class Take>
    auto guard(Take take) -> decltype(take()) {
        // Also protects the source pointer, which is null once the session has ended.
        if (ended_) return std::nullopt;
        auto item = take();
        if (!item) {
            ended_ = true;
            return std::nullopt;
        }
        // Checked after the take, so an item read while the session was ending is replaced rather
        // than sent. Errors from the source pass through unchanged.
        if (item->has_value() && !session_.ensure_live(*clock_)) {
            ended_ = true;
            source_.reset();
            // The reader gets this one error, then the end of the stream, so a cut body can be
            // told from a complete one.
            item.emplace(std::unexpected(IoError{std::make_error_code(std::errc::permission_denied), "session ended"}));
        }
        activity_->fetch_add(1);
        return item;
    }

    std::unique_ptr<ByteStream> source_;
    TransferSession session_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<std::atomic<std::uint64_t>> activity_;
    std::shared_ptr<SlotGuard> slot_;
    std::shared_ptr<Watchdog> watchdog_;
    bool ended_ = false;
};

}  // namespace

// Without a runtime there is no timer, so a stalled body keeps its slot. The watchdog gets its
// copies of the counter and slot before they are moved into the body.
GuardedBody guarded_body(const AppState& state, std::unique_ptr<ByteStream> stream, std::shared_ptr<SlotGuard> slot) {
    auto activity = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Watchdog> watchdog;
    if (state.runtime != nullptr) {
        watchdog = std::make_shared<Watchdog>(state.runtime->io(), state.stream_idle, activity, slot);
        watchdog->start();
    }
    return {std::make_unique<Guarded>(std::move(stream), state.session, state.clock, std::move(activity),
                                      std::move(slot), std::move(watchdog)),
            state.stream_idle};
}

}  // namespace kavelon_delivery::server::body
