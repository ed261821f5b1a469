#pragma once
// One WebRTC peer connection with one data channel, behind the program's own
// types: no type of the WebRTC stack leaves this module. Every call blocks:
// make it from a worker, never from the UI thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_delivery/p2p/transport_config.hpp"

namespace kavelon_delivery {

enum class LinkState : std::uint8_t { New, Connecting, Connected, Disconnected, Failed, Closed };

struct Incoming {
    enum class Kind : std::uint8_t { Open, Message, Closed, Failed };
    Kind kind = Kind::Open;
    std::vector<std::uint8_t> bytes;  // Message
    std::string reason;               // Failed

    friend bool operator==(const Incoming&, const Incoming&) = default;
};

// The most message bytes the queue holds at once.
inline constexpr std::size_t MAX_BUFFERED_BYTES = 8 * 1024 * 1024;

// A remote candidate as signalling carries it (the RTCIceCandidateInit form).
struct CandidateRecord {
    std::string candidate;
    std::optional<std::string> sdp_mid;
    std::optional<std::uint32_t> sdp_mline_index;
    std::optional<std::string> username_fragment;

    friend bool operator==(const CandidateRecord&, const CandidateRecord&) = default;
};

namespace transport {
[[nodiscard]] TransportError webrtc_error(std::string_view text);
// MalformedCandidate for empty bytes, non-JSON or an object without a
// "candidate" string.
[[nodiscard]] std::expected<CandidateRecord, TransportError> decode_candidate(std::span<const std::uint8_t> bytes);
// The JSON the other side decodes: the five keys, "url" null.
[[nodiscard]] std::vector<std::uint8_t> encode_candidate(const CandidateRecord& record);
}  // namespace transport

// What the peer, the stack's handlers and the channel share. Handlers touch
// only this; each field has its own short lock.
class Shared {
public:
    // Queues one event; a Message only within the byte budget, else Failed in
    // its place. False once nobody receives any more.
    bool queue(Incoming incoming);
    // The next event, waiting at most `wait`; nothing on time-out.
    std::optional<Incoming> take(std::chrono::milliseconds wait);
    // Bytes of a taken message go back to the budget.
    void release(std::size_t bytes);
    void stop_receiving();

    [[nodiscard]] std::size_t budget_used() const { return budget_.load(); }
    void set_link_state(LinkState state);
    [[nodiscard]] LinkState link_state() const;
    void set_open(bool open);
    [[nodiscard]] bool is_open() const;

    struct RawCandidate {
        std::uint32_t mline = 0;
        std::string line;
    };
    void add_local_candidate(RawCandidate candidate);
    std::vector<RawCandidate> take_local_candidates();

private:
    mutable std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<Incoming> events_;
    bool receiving_ = true;
    std::atomic<std::size_t> budget_{0};

    mutable std::mutex state_mutex_;
    LinkState state_ = LinkState::New;
    bool open_ = false;

    std::mutex candidates_mutex_;
    std::vector<RawCandidate> candidates_;
};

// The peer connection as the driver uses it; `DirectPeer` is the real one.
class PeerConnection {
public:
    virtual ~PeerConnection() = default;
    [[nodiscard]] virtual std::expected<std::string, transport::TransportError> offer() = 0;
    [[nodiscard]] virtual std::expected<std::string, transport::TransportError> answer(std::string_view offer_sdp) = 0;
    [[nodiscard]] virtual std::expected<void, transport::TransportError> accept_answer(std::string_view answer_sdp) = 0;
    [[nodiscard]] virtual std::expected<void, transport::TransportError> add_remote_candidate(
        const CandidateRecord& record) = 0;
    [[nodiscard]] virtual std::vector<std::vector<std::uint8_t>> take_local_candidates() = 0;
    [[nodiscard]] virtual std::expected<Incoming, transport::TransportError> next_event(std::chrono::milliseconds wait) = 0;
    [[nodiscard]] virtual std::expected<Incoming, transport::TransportError> receive(std::chrono::milliseconds wait) = 0;
    [[nodiscard]] virtual std::expected<void, transport::TransportError> send(std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual std::size_t max_message_size() const = 0;
    [[nodiscard]] virtual LinkState link_state() const = 0;
    [[nodiscard]] virtual bool channel_open() const = 0;
    virtual void close() = 0;
};

class DirectPeer final : public PeerConnection {
public:
    [[nodiscard]] static std::expected<std::unique_ptr<DirectPeer>, transport::TransportError> build(
        TransportConfig config);
    ~DirectPeer();
    DirectPeer(const DirectPeer&) = delete;
    DirectPeer& operator=(const DirectPeer&) = delete;

    // Host: creates and attaches the channel, then the offer; its SDP.
    [[nodiscard]] std::expected<std::string, transport::TransportError> offer() override;
    // Joiner: applies the offer and answers; the answer's SDP.
    [[nodiscard]] std::expected<std::string, transport::TransportError> answer(std::string_view offer_sdp) override;
    // Host: applies the joiner's answer.
    [[nodiscard]] std::expected<void, transport::TransportError> accept_answer(std::string_view answer_sdp) override;
    [[nodiscard]] std::expected<void, transport::TransportError> add_remote_candidate(const CandidateRecord& record) override;
    // Every local candidate not taken yet, as the bytes signalling carries.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> take_local_candidates() override;

    // Open at once when the channel is open; OpenTimeout after `wait`.
    [[nodiscard]] std::expected<Incoming, transport::TransportError> next_event(std::chrono::milliseconds wait) override;
    // The next event of the queue, the receiving side's path; a message's
    // bytes go back to the budget as it is taken.
    [[nodiscard]] std::expected<Incoming, transport::TransportError> receive(std::chrono::milliseconds wait) override;
    // One binary message; returns once the stack's send buffer is below its bound.
    [[nodiscard]] std::expected<void, transport::TransportError> send(std::span<const std::uint8_t> bytes) override;
    // The negotiated association's largest message, 0 before it exists.
    [[nodiscard]] std::size_t max_message_size() const override;
    // Bytes the stack holds for sending; send() keeps it near its bound.
    [[nodiscard]] std::size_t buffered_amount() const;
    // Most bytes send() lets the stack hold before it waits.
    static constexpr std::size_t SEND_BOUND = 4 * 1024 * 1024;
    [[nodiscard]] LinkState link_state() const override;
    [[nodiscard]] bool channel_open() const override { return shared_->is_open(); }
    void close() override;

    [[nodiscard]] const std::shared_ptr<Shared>& shared() const { return shared_; }
    [[nodiscard]] const TransportConfig& config() const { return config_; }

    struct Stack;

private:
    DirectPeer(TransportConfig config, std::shared_ptr<Shared> shared, std::unique_ptr<Stack> stack);

    TransportConfig config_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Stack> stack_;
};

}  // namespace kavelon_delivery
