#pragma once
// Pieces of the compact JSON the domain writes. The same value always gives
// the same bytes, so written texts can serve as hash input.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelon_domain {

// A JSON string: quotation mark and backslash escaped, control characters
// as \b \f \n \r \t or \u00XX, everything else unchanged UTF-8. An invalid
// UTF-8 sequence is written as U+FFFD so the text always reads back.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal text that reads back to the same 32-bit float:
// plain decimal with at least one digit after the point when the exponent
// of the first significant digit lies in -6 … 12 (0.0, 45.0, 0.000001),
// exponent form otherwise (1e-7, 1.5e-7, 2e+13). NaN and infinities are
// written as null.
void append_json_f32(std::string& out, float value);

void append_json_uint(std::string& out, std::uint64_t value);
void append_json_int(std::string& out, std::int64_t value);

}  // namespace kavelon_domain
