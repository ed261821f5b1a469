/*
 * Holds the state that the WebRTC callbacks and the peer's callers share, and converts ICE
 * candidates to and from JSON. Shared::queue() puts events from the stack in order and counts
 * message bytes against a budget; take() removes them, and the taker then calls release() to give
 * the bytes back. Link state with the open flag, and the local candidates, have mutexes of their
 * own, so reading them does not wait for the event queue.
 */
#include "kavelon_delivery/p2p/transport.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include <kavelon_base/json_reader.hpp>
#include <kavelon_domain/json_text.hpp>

namespace kavelon_delivery {

using transport::TransportError;

TransportError transport::webrtc_error(std::string_view text) { return {TransportError::Kind::WebRtc, std::string(text)}; }

std::expected<CandidateRecord, TransportError> transport::decode_candidate(std::span<const std::uint8_t> bytes) {
    const auto malformed = std::unexpected(TransportError::of(TransportError::Kind::MalformedCandidate));
    if (bytes.empty()) return malformed;
    static constexpr std::array<std::string_view, 5> names = {"candidate", "sdpMid", "sdpMLineIndex",
                                                              "usernameFragment", "url"};
    kavelon_base::JsonReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    kavelon_base::FieldSet fields(names);
    CandidateRecord record;
    // A null leaves the field unset, the same result as a missing key.
    auto optional_string = [&](std::optional<std::string>& out) {
        if (reader.take_null()) return true;
        std::string value;
        if (!reader.read_string(value)) return false;
        out = std::move(value);
        return true;
    };
    const bool read = kavelon_base::read_object(reader, "an ICE candidate", fields, [&](std::size_t i) {
        switch (i) {
            case 0: return reader.read_string(record.candidate);
            case 1: return optional_string(record.sdp_mid);
            case 2: {
                if (reader.take_null()) return true;
                std::uint64_t index = 0;
                if (!reader.read_u64(index)) return false;
                // The failure makes read false, so 65535 is accepted while 65536 makes the whole
                // candidate malformed.
                if (index > 0xffff) return reader.fail("the media line index is out of range");
                record.sdp_mline_index = static_cast<std::uint32_t>(index);
                return true;
            }
            case 3: return optional_string(record.username_fragment);
            // Only "url" gets here: it is an allowed key whose value is not kept.
            default: return reader.skip_value();
        }
    });
    if (!read || !fields.require(reader, {0}) || !reader.finish() || record.candidate.empty()) return malformed;
    return record;
}

// Writes unset fields as null instead of leaving them out; decode_candidate() reads such a null
// back as unset.
std::vector<std::uint8_t> transport::encode_candidate(const CandidateRecord& r) {
    std::string out = "{\"candidate\":";
    kavelon_domain::append_json_string(out, r.candidate);
    out += ",\"sdpMid\":";
    if (r.sdp_mid) kavelon_domain::append_json_string(out, *r.sdp_mid); else out += "null";
    out += ",\"sdpMLineIndex\":";
    if (r.sdp_mline_index) kavelon_domain::append_json_uint(out, *r.sdp_mline_index); else out += "null";
    out += ",\"usernameFragment\":";
    if (r.username_fragment) kavelon_domain::append_json_string(out, *r.username_fragment); else out += "null";
    out += ",\"url\":null}";
    return {out.begin(), out.end()};
}

// Returns false only after stop_receiving(). A message over the budget is dropped and a Failed
// event takes its place, yet the result is still true because an event was queued.
bool Shared::queue(Incoming incoming) {
    std::lock_guard lock(queue_mutex_);
    if (!receiving_) return false;
    if (incoming.kind == Incoming::Kind::Message) {
        const std::size_t n = incoming.bytes.size();
        std::size_t used = budget_.load();
        do {
            // A message that fills the budget exactly is still accepted.
            if (used + n > MAX_BUFFERED_BYTES) {
                events_.push_back({Incoming::Kind::Failed, {},
                                   fmt::format("the peer queued more than {} bytes", MAX_BUFFERED_BYTES)});
                queue_ready_.notify_one();
                // The budget stays untouched here, as the dropped message was not added to it.
                return true;
            }
        } while (!budget_.compare_exchange_weak(used, used + n));
    }
    events_.push_back(std::move(incoming));
    queue_ready_.notify_one();
    return true;
}

// Leaves the budget alone: whoever takes a message must call release() with its size, or the
// budget runs full.
std::optional<Incoming> Shared::take(std::chrono::milliseconds wait) {
    std::unique_lock lock(queue_mutex_);
    if (!queue_ready_.wait_for(lock, wait, [&] { return !events_.empty(); })) return std::nullopt;
    Incoming next = std::move(events_.front());
    events_.pop_front();
    return next;
}

// Capped so the unsigned counter does not wrap: with 10 bytes counted, releasing 16 takes off 10.
// It runs without the queue lock, which is why queue() adds with a compare-and-swap that checks
// the limit again on each retry.
void Shared::release(std::size_t bytes) { budget_.fetch_sub(std::min(bytes, budget_.load())); }

void Shared::stop_receiving() {
    std::lock_guard lock(queue_mutex_);
    receiving_ = false;
    // Dropped messages stay in the budget, which no longer matters once queue() refuses
    // everything.
    events_.clear();
}

void Shared::set_link_state(LinkState state) {
    std::lock_guard lock(state_mutex_);
    state_ = state;
}

LinkState Shared::link_state() const {
    std::lock_guard lock(state_mutex_);
    return state_;
}

void Shared::set_open(bool open) {
    std::lock_guard lock(state_mutex_);
    open_ = open;
}

bool Shared::is_open() const {
    std::lock_guard lock(state_mutex_);
    return open_;
}

void Shared::add_local_candidate(RawCandidate candidate) {
    std::lock_guard lock(candidates_mutex_);
    candidates_.push_back(std::move(candidate));
}

std::vector<Shared::RawCandidate> Shared::take_local_candidates() {
    std::lock_guard lock(candidates_mutex_);
    // Leaves an empty list behind, so each candidate is handed out once.
    return std::exchange(candidates_, {});
}

}  // namespace kavelon_delivery
