/*
 * Writes timestamps as bare JSON integers of seconds, with null for an absent one, and reads them
 * back from a JsonReader. The optional overloads deal with null and pass numbers on to the plain
 * ones.
 */
#include "kavelon_domain/timestamp.hpp"

#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/json_text.hpp"

namespace kavelon_domain {

void append_timestamp_json(std::string& out, Timestamp ts) { append_json_int(out, ts.seconds); }

void append_timestamp_json(std::string& out, const std::optional<Timestamp>& ts) {
    if (ts) {
        append_timestamp_json(out, *ts);
    } else {
        out += "null";
    }
}

std::string timestamp_to_json(const std::optional<Timestamp>& ts) {
    std::string out;
    append_timestamp_json(out, ts);
    return out;
}

bool read_timestamp(kavelon_base::JsonReader& reader, Timestamp& out) {
    // Read into a local first, so a failure leaves out untouched.
    std::int64_t seconds = 0;
    if (!reader.read_i64(seconds)) return false;
    out = Timestamp(seconds);
    return true;
}

bool read_timestamp(kavelon_base::JsonReader& reader, std::optional<Timestamp>& out) {
    if (reader.take_null()) {
        out.reset();
        return true;
    }
    // A reader already in error stops here, before a number is attempted.
    if (!reader.ok()) return false;
    Timestamp ts;
    if (!read_timestamp(reader, ts)) return false;
    out = ts;
    return true;
}

}  // namespace kavelon_domain
