#pragma once
// The signalling message both peers and the mailbox service exchange: an
// offer, an answer or one ICE candidate, each tied to its session. One
// compact JSON form, written with a fixed key order and read strictly.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavelon_base/json_reader.hpp"

namespace kavelon_signaling {

using Bytes = std::vector<std::uint8_t>;

struct SignalingMessage {
    struct Offer {
        std::string session_id;
        Bytes public_key;
        std::string sdp;
        friend bool operator==(const Offer&, const Offer&) = default;
    };
    struct Answer {
        std::string session_id;
        Bytes public_key;
        std::string sdp;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    // `candidate` holds the transport's candidate JSON as opaque bytes.
    struct Candidate {
        std::string session_id;
        Bytes candidate;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    std::variant<Offer, Answer, Candidate> value;

    [[nodiscard]] const std::string& session_id() const;

    friend bool operator==(const SignalingMessage&, const SignalingMessage&) = default;
};

// {"kind":"offer","session_id":"…","public_key":[…],"sdp":"…"}: keys in
// this order, no white space, byte strings as arrays of decimal integers.
[[nodiscard]] std::string to_json(const SignalingMessage& message);
void append_json(std::string& out, const SignalingMessage& message);

// One JSON value: an object whose "kind" may stand anywhere, or the
// positional array [kind, fields…]. Keys of other variants are ignored; a
// missing, repeated, null or mistyped field fails with the reader's
// description.
[[nodiscard]] std::expected<SignalingMessage, kavelon_base::JsonError> message_from_json(std::string_view text);

// Reads one message value out of a larger text (the poll reply's array).
bool read_message(kavelon_base::JsonReader& reader, SignalingMessage& out);

}  // namespace kavelon_signaling
