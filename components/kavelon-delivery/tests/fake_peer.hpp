/*
 * Lets both ends of a connection run inside one test process, without a network. Two FakePeer
 * objects meet through a shared Link, and a message sent by one lands in the queue of the other;
 * FakePeers builds them for a driver and keeps pointers for the test. The test itself moves a
 * peer's state, and a peer has to be opened before it can send. MemoryChannel does the same job
 * one level higher, carrying sealed frames over two crossed pipes, with KeyStreams giving both
 * ends matching keys.
 */
#pragma once
// In-memory stand-ins below the driver and the transfer: a peer connection
// pair that reports chosen states and carries messages, and a channel pair
// with real stream crypto.

#include <deque>
#include <memory>
#include <mutex>

#include "kavelon_delivery/p2p/driver.hpp"

namespace kavelon_delivery::testing {

class FakePeer final : public PeerConnection {
public:
    // Owned jointly by both peers, so it outlasts whichever is destroyed first. The mutex guards
    // the slots and the counter; an empty slot is null.
    struct Link {
        std::mutex mutex;
        FakePeer* sides[2] = {nullptr, nullptr};
        // Counts calls to close from both sides, repeated ones included.
        int closes = 0;
    };

    // The first peer on a link finds slot 0 empty and takes it, the next one takes slot 1. Without
    // a link argument the peer is alone, and its send reports ChannelClosed.
    explicit FakePeer(std::shared_ptr<Link> link = std::make_shared<Link>()) : link_(std::move(link)) {
        std::lock_guard lock(link_->mutex);
        index_ = link_->sides[0] ? 1 : 0;
        link_->sides[index_] = this;
    }
    ~FakePeer() override {
        // send holds this same lock while it uses the other side's pointer, so a peer cannot
        // vanish in the middle of a delivery.
        std::lock_guard lock(link_->mutex);
        link_->sides[index_] = nullptr;
    }

    // What the test scripts.
    LinkState state = LinkState::New;
    bool open = false;
    std::vector<std::vector<std::uint8_t>> local;  // handed out on the next take
    std::vector<CandidateRecord> remote;            // what the driver applied
    std::string offered = "v=0 offer\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
    std::string answered = "v=0 answer\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
    std::string applied_answer;
    // Only reported through max_message_size; send does not compare sizes with it.
    std::size_t max_message = 65536;
    bool closed = false;
    Shared queue;

    // Opens this side alone. A test that wants traffic both ways calls it on both peers.
    void open_channel() {
        state = LinkState::Connected;
        open = true;
        queue.set_open(true);
        (void)queue.queue({Incoming::Kind::Open, {}, {}});
    }

    std::expected<std::string, transport::TransportError> offer() override { return offered; }
    std::expected<std::string, transport::TransportError> answer(std::string_view) override { return answered; }
    std::expected<void, transport::TransportError> accept_answer(std::string_view sdp) override {
        applied_answer = std::string(sdp);
        return {};
    }
    std::expected<void, transport::TransportError> add_remote_candidate(const CandidateRecord& record) override {
        remote.push_back(record);
        return {};
    }
    // The exchange leaves an empty list behind, so a batch of candidates is handed out once.
    std::vector<std::vector<std::uint8_t>> take_local_candidates() override { return std::exchange(local, {}); }
    std::expected<Incoming, transport::TransportError> next_event(std::chrono::milliseconds wait) override {
        // While open, this answers at once and leaves the queue untouched, so waiting messages
        // stay there for receive.
        if (open) return Incoming{Incoming::Kind::Open, {}, {}};
        return receive(wait);
    }
    std::expected<Incoming, transport::TransportError> receive(std::chrono::milliseconds wait) override {
        auto e = queue.take(wait);
        if (!e) return std::unexpected(transport::TransportError::of(transport::TransportError::Kind::OpenTimeout));
        // Has to run before the move below, which takes the bytes and their size away.
        if (e->kind == Incoming::Kind::Message) queue.release(e->bytes.size());
        return std::move(*e);
    }
    std::expected<void, transport::TransportError> send(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(link_->mutex);
        FakePeer* other = link_->sides[1 - index_];
        // Needs this side open and a living peer in the other slot. Whether the other side has
        // opened is not looked at.
        if (!open || !other) return std::unexpected(transport::TransportError::of(transport::TransportError::Kind::ChannelClosed));
        (void)other->queue.queue({Incoming::Kind::Message, {bytes.begin(), bytes.end()}, {}});
        return {};
    }
    std::size_t max_message_size() const override { return max_message; }
    LinkState link_state() const override { return state; }
    bool channel_open() const override { return open; }
    // Changes this side only. The slot stays filled until the destructor, so the other peer can
    // still find this one.
    void close() override {
        {
            std::lock_guard lock(link_->mutex);
            ++link_->closes;
        }
        closed = true;
        open = false;
        state = LinkState::Closed;
    }

private:
    std::shared_ptr<Link> link_;
    int index_ = 0;
};

// A factory handing out fake peers that stay reachable to the test.
struct FakePeers {
    std::shared_ptr<FakePeer::Link> link = std::make_shared<FakePeer::Link>();
    // Borrowed pointers: the caller of the factory owns the peers, so an entry is valid only while
    // that caller keeps its peer.
    std::vector<FakePeer*> made;
    std::optional<transport::TransportError> refuse;

    PeerFactory factory() {
        // The lambda holds this, so the FakePeers object has to outlive the factory. Since the
        // link is shared, the first two peers made are connected to each other.
        return [this](const TransportConfig&) -> std::expected<std::unique_ptr<PeerConnection>, transport::TransportError> {
            if (refuse) return std::unexpected(*refuse);
            auto peer = std::make_unique<FakePeer>(link);
            made.push_back(peer.get());
            return std::unique_ptr<PeerConnection>(std::move(peer));
        };
    }
};

// Two channel ends in memory; frames optionally recorded.
class MemoryChannel final : public Channel {
public:
    // One direction of traffic. The mutex covers both the frames and the closed flag, and ready is
    // signalled when either changes.
    struct Pipe {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<SealedChunk> frames;
        bool closed = false;
    };
    MemoryChannel(std::shared_ptr<Pipe> in, std::shared_ptr<Pipe> out) : in_(std::move(in)), out_(std::move(out)) {}

    static std::pair<std::unique_ptr<MemoryChannel>, std::unique_ptr<MemoryChannel>> pair() {
        auto a = std::make_shared<Pipe>();
        auto b = std::make_shared<Pipe>();
        // The pipes are crossed: a is the input of the first end and the output of the second, b
        // the reverse.
        return {std::make_unique<MemoryChannel>(a, b), std::make_unique<MemoryChannel>(b, a)};
    }

    std::vector<SealedChunk> sent;  // every frame this end sent
    // Runs on the copy before it is recorded and delivered, so a change shows up both in sent and
    // at the other end. Tests also use it as a hook for counting frames.
    std::function<void(SealedChunk&)> tamper;

    std::expected<void, DriverError> send(const SealedChunk& frame) override {
        SealedChunk copy = frame;
        if (tamper) tamper(copy);
        // Written outside the lock, so another thread should read sent only after the sending
        // thread is joined.
        sent.push_back(copy);
        std::lock_guard lock(out_->mutex);
        out_->frames.push_back(std::move(copy));
        out_->ready.notify_all();
        return {};
    }
    std::expected<SealedChunk, DriverError> receive(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(in_->mutex);
        // The predicate covers frames queued before the wait began as well as spurious wake-ups.
        if (!in_->ready.wait_for(lock, timeout, [&] { return !in_->frames.empty() || in_->closed; }))
            return std::unexpected(DriverError::of(transport::TransportError::of(transport::TransportError::Kind::OpenTimeout)));
        // Frames queued before the close are still delivered; ChannelClosed comes once the pipe is
        // drained.
        if (in_->frames.empty())
            return std::unexpected(DriverError::of(transport::TransportError::of(transport::TransportError::Kind::ChannelClosed)));
        SealedChunk frame = std::move(in_->frames.front());
        in_->frames.pop_front();
        return frame;
    }
    // Ends both directions, as closing the connection does.
    void close() {
        // The two locks are taken one after the other and never held together, so two ends closing
        // at once cannot deadlock.
        for (auto* pipe : {in_.get(), out_.get()}) {
            std::lock_guard lock(pipe->mutex);
            pipe->closed = true;
            pipe->ready.notify_all();
        }
    }
    // Puts a frame the other side never sent into this end's input.
    void inject(SealedChunk frame) {
        std::lock_guard lock(in_->mutex);
        in_->frames.push_back(std::move(frame));
        in_->ready.notify_all();
    }

private:
    std::shared_ptr<Pipe> in_;
    std::shared_ptr<Pipe> out_;
};

// Streams of one session with a fixed key, as a confirmed driver gives them.
class KeyStreams final : public Streams {
public:
    explicit KeyStreams(std::string session = "session-1") : session_(std::move(session)) {
        // The bytes count up from 0xa0, the same in each instance. Separate objects with the same
        // session can thus open each other's frames.
        for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<std::uint8_t>(0xa0 + i);
    }
    // Builds a new crypto object per call and keeps none, so the frame counter is the caller's
    // business.
    std::expected<StreamCrypto, DeliveryError> open(std::string_view name) override {
        return StreamCrypto::create(key_, session_, name);
    }

private:
    Key32 key_{};
    std::string session_;
};

}  // namespace kavelon_delivery::testing
