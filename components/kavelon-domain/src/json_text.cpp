/*
 * Appends JSON strings and numbers to a caller's buffer without clearing it. Strings are copied in
 * stretches that need no escaping, broken only for escapes and for bytes outside ASCII. Floats are
 * converted to their shortest digits and then laid out by hand, so the form depends only on the
 * value.
 */
#include "kavelon_domain/json_text.hpp"

#include <charconv>
#include <cmath>

#include "kavelon_base/utf8.hpp"

namespace kavelon_domain {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run = i;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            // Stops at control characters, quotes, backslashes and non-ASCII bytes, the only ones
            // that need a closer look.
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++i;
        }
        out.append(text.data() + run, i - run);
        if (i >= text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const auto step = kavelon_base::decode_utf8(text, i);
            if (step.valid) {
                out.append(text.data() + i, step.length);
            } else {
                // A malformed sequence is replaced, so the output stays valid UTF-8 even when the
                // input is not.
                kavelon_base::append_utf8(out, kavelon_base::kReplacementChar);
            }
            i += step.length;
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
        }
    }
    out += '"';
}

void append_json_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        // JSON has no form for NaN or infinity.
        out += "null";
        return;
    }
    if (value == 0.0f) {  // most curve slots
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form gives the shortest round-trip digits and their
    // exponent; the layout is ours.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    // The shortest round-trip form of a float has at most nine digits, so they fit.
    char digits[16];
    std::size_t n = 0;
    std::size_t i = 0;
    const bool negative = sci[0] == '-';
    if (negative) ++i;
    for (; i < sci.size() && sci[i] != 'e'; ++i) {
        if (sci[i] != '.') digits[n++] = sci[i];
    }
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is skipped together with the e; a minus is
    // left for it to parse.
    std::from_chars(sci.data() + i + (sci[i + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    if (negative) out += '-';
    if (exponent >= -6 && exponent <= 12) {
        if (exponent >= 0) {
            const auto int_digits = static_cast<std::size_t>(exponent) + 1;
            // Pads with zeros when the digits run out: 1.5e+03 has digits 15 and exponent 3,
            // giving 1500 and then ".0".
            for (std::size_t k = 0; k < int_digits; ++k) out += k < n ? digits[k] : '0';
            out += '.';
            if (n > int_digits) {
                out.append(digits + int_digits, n - int_digits);
            } else {
                out += '0';
            }
        } else {
            out += "0.";
            // For 2.5e-03 this adds two zeros, giving 0.0025.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, n);
        }
        return;
    }
    // Outside that range the exponent form stays: 2.5e+13, or 1e-7 with no point after a single
    // digit.
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits + 1, n - 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    char exp_buf[8];
    // Written again from the parsed number, which drops the padding zero of to_chars: e-07 becomes
    // e-7.
    const auto er = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exponent < 0 ? -exponent : exponent);
    out.append(exp_buf, er.ptr);
}

void append_json_uint(std::string& out, std::uint64_t value) {
    // Twenty digits are the most a 64-bit value needs, so the conversion cannot run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void append_json_int(std::string& out, std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace kavelon_domain
