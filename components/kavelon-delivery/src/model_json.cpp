/*
 * Turns a delivery queue into compact JSON text and back. Writing appends the fields of each item
 * in a fixed order to one string; reading pulls values from a single JsonReader that is handed
 * down from queue to item to field. A helper that fails leaves its message in that reader and
 * returns false, so its callers just stop and queue_from_json() returns the reader's error. The
 * keys written as literals and the key tables used for reading must stay the same, or stored
 * queues no longer load.
 */
#include <array>

#include <fmt/format.h>

#include "kavelon_delivery/model.hpp"
#include "kavelon_domain/json_text.hpp"
#include "names.hpp"
#include "stored_json.hpp"

namespace kavelon_delivery {
namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonReader;
using kavelon_domain::append_json_string;

// The position of a key here is its case number in read_item(): "status" is entry 7 and is read by
// case 7. A new key needs a case and an entry in the require() list as well.
constexpr std::array<std::string_view, 11> kItemKeys = {"id",      "name",       "size",        "sha256",
                                                        "source",  "variant",    "transport",   "status",
                                                        "created_at", "ttl_seconds", "attempts"};

bool read_item(JsonReader& r, DeliveryItem& item) {
    FieldSet fields(kItemKeys);
    const bool read = kavelon_base::read_object(r, "struct DeliveryItem", fields, [&](std::size_t index) {
        std::string text;
        std::uint64_t u = 0;
        switch (index) {
        case 0:
            if (!r.read_string(text)) return false;
            item.id = DeliveryId(std::move(text));
            return true;
        case 1: return r.read_string(item.name);
        case 2: return r.read_u64(item.size);
        case 3: return stored_json::read_digest(r, item.sha256);
        case 4: return stored_json::read_enum(r, names::kSources, item.source);
        case 5: return stored_json::read_enum(r, names::kVariants, item.variant);
        case 6: return stored_json::read_enum(r, names::kTransports, item.transport);
        case 7: return stored_json::read_enum(r, names::kStatuses, item.status);
        case 8: return r.read_i64(item.created_at);
        case 9: return r.read_u64(item.ttl_seconds);
        // Index 10, "attempts". It is read as 64 bits and checked before narrowing: 4294967295 is
        // kept, while 4294967296 is refused instead of wrapping to 0.
        default:
            if (!r.read_u64(u, "u32")) return false;
            if (u > 0xFFFFFFFFu) return r.fail(fmt::format("invalid value: integer `{}`, expected u32", u));
            item.attempts = static_cast<std::uint32_t>(u);
            return true;
        }
    });
    // All eleven keys are mandatory. The check runs only after a clean read, so a parse error is
    // not followed by one about absent fields.
    return read && fields.require(r, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
}

}  // namespace

namespace stored_json {

bool read_digest(JsonReader& r, Sha256Digest& out) {
    std::string text;
    if (!r.read_string(text)) return false;
    auto digest = Sha256Digest::parse_hex(text);
    // The hex parser's own error text becomes the reader's error; out is not touched.
    if (!digest) return r.fail(digest.error().to_string());
    out = *digest;
    return true;
}

// For name "x" and a table of "a" and "b" the text is: unknown variant `x`, expected one of `a`,
// `b`.
bool fail_unknown_name(JsonReader& r, std::string_view name, std::span<const std::string_view> table) {
    std::string expected;
    for (std::size_t i = 0; i < table.size(); ++i) {
        expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", table[i]);
    }
    return r.fail(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

}  // namespace stored_json

// Appends without clearing out, so the queue can be embedded in a larger document. An empty queue
// gives {"items":[]}.
void append_queue_json(std::string& out, const DeliveryQueue& queue) {
    out += "{\"items\":[";
    bool first = true;
    for (const auto& item : queue.items) {
        if (!first) out += ',';
        first = false;
        out += "{\"id\":";
        append_json_string(out, item.id.str());
        out += ",\"name\":";
        append_json_string(out, item.name);
        out += ",\"size\":";
        kavelon_domain::append_json_uint(out, item.size);
        // The digest and the enum names go in without escaping, unlike id and name, so a stored
        // name must not hold a quote or a backslash.
        out += fmt::format(",\"sha256\":\"{}\",\"source\":\"{}\",\"variant\":\"{}\",\"transport\":\"{}\",\"status\":\"{}\"",
                           item.sha256.to_hex(), stored_name(item.source), stored_name(item.variant),
                           stored_name(item.transport), stored_name(item.status));
        out += fmt::format(",\"created_at\":{},\"ttl_seconds\":{},\"attempts\":{}}}", item.created_at,
                           item.ttl_seconds, item.attempts);
    }
    out += "]}";
}

std::string to_json(const DeliveryQueue& queue) {
    std::string out;
    append_queue_json(out, queue);
    return out;
}

// Adds to out.items without clearing it, and items read before a failure stay there; pass an empty
// queue.
bool read_queue(JsonReader& r, DeliveryQueue& out) {
    static constexpr std::array<std::string_view, 1> kKeys = {"items"};
    FieldSet fields(kKeys);
    const bool read = kavelon_base::read_object(r, "struct DeliveryQueue", fields, [&](std::size_t) {
        if (!r.begin_array("a sequence")) return false;
        while (r.next_element()) {
            DeliveryItem item;
            if (!read_item(r, item)) return false;
            out.items.push_back(std::move(item));
        }
        // The end of the loop alone does not tell a finished array from a broken one, so the
        // reader's state decides.
        return r.ok();
    });
    return read && fields.require(r, {0});
}

// The queue is handed out only if finish() succeeds too: the caller gets a whole queue or an
// error, not the part read so far.
std::expected<DeliveryQueue, kavelon_base::JsonError> queue_from_json(std::string_view text) {
    JsonReader reader(text);
    DeliveryQueue queue;
    if (!read_queue(reader, queue) || !reader.finish()) return std::unexpected(reader.error());
    return queue;
}

}  // namespace kavelon_delivery
