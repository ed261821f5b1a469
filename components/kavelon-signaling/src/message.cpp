/*
 * Converts signalling messages to and from JSON. Writing gives one compact object with "kind"
 * first and a fixed key order; reading takes that object, the same members in another order, or a
 * positional array. message_from_json hands the text to read_one, which looks at the shape, lets
 * one of the two form readers fill a Fields, and has assemble move that into the variant named by
 * the kind. The kind must be known before the other values are read, because it decides which keys
 * count. Helpers report failure by returning false and leave the error in the JsonReader, where
 * message_from_json picks it up.
 */
#include "kavelon_signaling/message.hpp"

#include <array>
#include <optional>

#include "kavelon_domain/json_text.hpp"

namespace kavelon_signaling {

namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonKind;
using kavelon_base::JsonReader;

enum class Kind { Offer, Answer, Candidate };

// The order must match Kind, because read_kind casts the index of the matching word straight to
// the enumerator.
constexpr std::array<std::string_view, 3> kKindWords = {"offer", "answer", "candidate"};

void append_bytes(std::string& out, const Bytes& bytes) {
    out.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back(',');
        kavelon_domain::append_json_uint(out, bytes[i]);
    }
    out.push_back(']');
}

// Starts with a comma, so it must follow an earlier member. The key is written without escaping
// and has to be plain text.
void append_key(std::string& out, std::string_view key) {
    out.push_back(',');
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

// Serves both Offer and Answer, which share the members session_id, public_key and sdp.
template <class KeyedSdp>
void append_keyed(std::string& out, std::string_view kind, const KeyedSdp& m) {
    out.append("{\"kind\":\"");
    out.append(kind);
    out.push_back('"');
    append_key(out, "session_id");
    kavelon_domain::append_json_string(out, m.session_id);
    append_key(out, "public_key");
    append_bytes(out, m.public_key);
    append_key(out, "sdp");
    kavelon_domain::append_json_string(out, m.sdp);
    out.push_back('}');
}

bool read_bytes(JsonReader& reader, Bytes& out) {
    out.clear();
    if (!reader.begin_array("a sequence of bytes")) return false;
    while (reader.next_element()) {
        std::uint8_t byte = 0;
        if (!reader.read_u8(byte)) return false;
        out.push_back(byte);
    }
    // The loop also ends when the reader fails, so ok() tells a finished array from a broken one.
    return reader.ok();
}

// The match is exact: "Offer" with a capital is an unknown variant.
bool read_kind(JsonReader& reader, Kind& kind) {
    std::string word;
    if (!reader.read_string(word, "a message kind")) return false;
    for (std::size_t i = 0; i < kKindWords.size(); ++i) {
        if (word == kKindWords[i]) {
            kind = static_cast<Kind>(i);
            return true;
        }
    }
    return reader.fail_unknown_variant(word, {kKindWords[0], kKindWords[1], kKindWords[2]});
}

// First pass: only the kind, every other value skipped.
bool find_kind(JsonReader& reader, Kind& kind) {
    static constexpr std::array<std::string_view, 1> names = {"kind"};
    FieldSet fields(names);
    if (!kavelon_base::read_object(reader, "a signalling message", fields,
                                   [&](std::size_t) { return read_kind(reader, kind); }))
        return false;
    // Index 0 is "kind" in names above, so an object without it fails here.
    return fields.require(reader, {0});
}

// Fields of every variant in declaration order, after "kind" at index 0.
struct Fields {
    std::string session_id;
    Bytes bytes;  // public_key or candidate
    // Stays empty for a candidate, and assemble then leaves it out.
    std::string sdp;
};

// The positions are shared with read_field and require_fields: 1 is the session id, 2 the bytes, 3
// the sdp. A key outside the kind's list is unknown and gets skipped, so a candidate with "sdp":5
// still reads.
std::span<const std::string_view> field_names(Kind kind) {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<std::string_view, 4> keyed = {"kind", "session_id", "public_key", "sdp"};
    static constexpr std::array<std::string_view, 3> candidate = {"kind", "session_id", "candidate"};
    if (kind == Kind::Candidate) return candidate;
    return keyed;
}

// The index comes from field_names for objects and from the element position for arrays, so both
// forms must keep the same order.
bool read_field(JsonReader& reader, std::size_t index, Fields& f) {
    switch (index) {
        case 0: return reader.skip_value();  // checked by the first pass
        case 1: return reader.read_string(f.session_id);
        case 2: return read_bytes(reader, f.bytes);
        default: return reader.read_string(f.sdp);
    }
}

SignalingMessage assemble(Kind kind, Fields&& f) {
    switch (kind) {
        case Kind::Offer:
            return {SignalingMessage::Offer{std::move(f.session_id), std::move(f.bytes), std::move(f.sdp)}};
        case Kind::Answer:
            return {SignalingMessage::Answer{std::move(f.session_id), std::move(f.bytes), std::move(f.sdp)}};
        case Kind::Candidate: break;
    }
    return {SignalingMessage::Candidate{std::move(f.session_id), std::move(f.bytes)}};
}

// Members after the ones already taken, through the variant's fields.
bool read_members(JsonReader& reader, FieldSet& fields, Fields& f) {
    std::string_view key;
    while (reader.next_member(key)) {
        const std::size_t index = fields.take(reader, key);
        if (index == FieldSet::kFault) return false;
        // An unknown key's value still has to be consumed, or the reader would not stand at the
        // next member.
        if (index == FieldSet::kUnknown ? !reader.skip_value() : !read_field(reader, index, f)) return false;
    }
    return reader.ok();
}

// Index 0 is not asked for, as the kind has been read by the time this runs.
bool require_fields(JsonReader& reader, Kind kind, const FieldSet& fields) {
    if (kind == Kind::Candidate) return fields.require(reader, {1, 2});
    return fields.require(reader, {1, 2, 3});
}

// Our own writer puts "kind" first, which reads in one pass; any other order
// takes a first pass for the kind alone.
bool read_object_form(std::string_view text, Kind& kind, Fields& f, JsonReader& reader) {
    std::string_view key;
    if (!reader.begin_object("a signalling message")) return false;
    // For {} the reader is still ok and the missing kind is reported; after a syntax fault the
    // reader's own error stays.
    if (!reader.next_member(key)) return reader.ok() && reader.fail_missing_field("kind");
    if (key == "kind") {
        if (!read_kind(reader, kind)) return false;
        FieldSet fields(field_names(kind));
        // The kind was read outside read_members, so it is marked as taken here. A second "kind"
        // further on is then refused instead of skipped.
        fields.take(reader, key);
        return read_members(reader, fields, f) && require_fields(reader, kind, fields);
    }
    // The outer reader has already consumed the first key, so both passes start afresh on the
    // text. It must be the same text the outer reader was built on.
    JsonReader first(text);
    // Callers look at the outer reader alone, so the message of an inner failure is copied into
    // it.
    if (!find_kind(first, kind) || !first.finish()) return reader.fail(first.error().message);
    JsonReader again(text);
    FieldSet fields(field_names(kind));
    if (!again.begin_object("a signalling message") || !read_members(again, fields, f) ||
        !require_fields(again, kind, fields))
        return reader.fail(again.error().message);
    // The outer reader stands after the first key: let it read past the rest.
    if (!reader.skip_value()) return false;
    // Stopping short would leave the rest of the object in the way of finish() in
    // message_from_json.
    while (reader.next_member(key)) {
        if (!reader.skip_value()) return false;
    }
    return reader.ok();
}

// [kind, session_id, public_key, sdp] or [kind, session_id, candidate].
bool read_positional(JsonReader& reader, Kind& kind, Fields& f) {
    if (!reader.begin_array("a signalling message")) return false;
    if (!reader.next_element()) return reader.ok() && reader.fail("invalid length 0, expected a message kind");
    if (!read_kind(reader, kind)) return false;
    // Counts the elements after the kind, so the whole array has one more.
    const std::size_t fields = kind == Kind::Candidate ? 2 : 3;
    for (std::size_t i = 1; i <= fields; ++i) {
        if (!reader.next_element()) {
            // At this point i elements have been read, the kind included. ["candidate","a"] stops
            // at i = 2 and reports length 2, expected 3 elements.
            return reader.ok() && reader.fail("invalid length " + std::to_string(i) + ", expected " +
                                              std::to_string(fields + 1) + " elements");
        }
        if (!read_field(reader, i, f)) return false;
    }
    if (reader.next_element()) return reader.fail("trailing elements in a signalling message");
    return reader.ok();
}

bool read_one(std::string_view text, SignalingMessage& out, JsonReader& reader) {
    // A starting value only: both form readers set the kind before they can succeed.
    Kind kind = Kind::Offer;
    Fields fields;
    const auto shape = reader.peek();
    if (!shape) return false;
    // Anything but an array goes to the object reader, whose begin_object refuses a bare string or
    // number.
    const bool ok = *shape == JsonKind::Array ? read_positional(reader, kind, fields)
                                               : read_object_form(text, kind, fields, reader);
    if (!ok) return false;
    out = assemble(kind, std::move(fields));
    return true;
}

}  // namespace

const std::string& SignalingMessage::session_id() const {
    // The explicit return type matters: without it the lambda would return a copy and the caller a
    // dangling reference. The result lives as long as the message.
    return std::visit([](const auto& m) -> const std::string& { return m.session_id; }, value);
}

// Appends without clearing, so a message can be written inside a larger JSON text.
void append_json(std::string& out, const SignalingMessage& message) {
    if (const auto* offer = std::get_if<SignalingMessage::Offer>(&message.value)) {
        append_keyed(out, "offer", *offer);
    } else if (const auto* answer = std::get_if<SignalingMessage::Answer>(&message.value)) {
        append_keyed(out, "answer", *answer);
    } else {
        const auto& c = std::get<SignalingMessage::Candidate>(message.value);
        out.append("{\"kind\":\"candidate\"");
        append_key(out, "session_id");
        kavelon_domain::append_json_string(out, c.session_id);
        append_key(out, "candidate");
        append_bytes(out, c.candidate);
        out.push_back('}');
    }
}

std::string to_json(const SignalingMessage& message) {
    std::string out;
    append_json(out, message);
    return out;
}

std::expected<SignalingMessage, kavelon_base::JsonError> message_from_json(std::string_view text) {
    JsonReader reader(text);
    SignalingMessage message;
    // Runs only after a good read, so text after the message is refused. Its outcome is seen
    // through ok() below.
    if (read_one(text, message, reader)) reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return message;
}

bool read_message(JsonReader& reader, SignalingMessage& out) {
    std::string_view raw;
    // Cuts out the text of this one value, since reading an object may need to scan it twice. On
    // failure out keeps its old content.
    if (!reader.take_raw_value(raw)) return false;
    auto message = message_from_json(raw);
    if (!message) return reader.fail(message.error().message);
    out = std::move(*message);
    return true;
}

}  // namespace kavelon_signaling
