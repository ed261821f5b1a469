/*
 * Keeps response headers under lower-case names, looks them up and reads a monitor address out of
 * Link. The constructors fold the names they are given, and collect_headers does so for the pairs
 * as they arrived. find_header relies on this: it folds only the name asked for, so a stored name
 * with a capital would not be found.
 */
#include <kavelon_http/response.hpp>

#include <kavelon_base/ascii.hpp>
#include <kavelon_base/unicode.hpp>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kavelon_http {

namespace {

Headers lower_names(Headers headers) {
    for (auto& [name, value] : headers) {
        for (char& c : name) c = kavelon_base::ascii_lower(c);
    }
    return headers;
}

// Accepts tab and printable ASCII. collect_headers blanks a value that fails, so a header with
// UTF-8 text keeps its name but reads as empty.
bool is_text_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
    }
    return true;
}

std::string_view strip_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

// Calls each at least once, even for empty text, and passes empty pieces on: "a,,b" gives "a", ""
// and "b".
template <class F>
void split_each(std::string_view text, char separator, F&& each) {
    while (true) {
        const auto at = text.find(separator);
        each(text.substr(0, at));
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

// The first match wins. The result is a view into headers and is valid only while they live
// unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [stored, value] : headers) {
        // The sizes must match first, because std::equal reads as many characters of name as
        // stored has.
        if (stored.size() == name.size() &&
            std::equal(stored.begin(), stored.end(), name.begin(),
                       [](char have, char want) { return have == kavelon_base::ascii_lower(want); })) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

HttpResponse::HttpResponse(std::uint16_t status, Headers headers, Bytes body)
    : status(status), headers(lower_names(std::move(headers))), body(std::move(body)) {}

StreamingResponse::StreamingResponse(std::uint16_t status, Headers headers, ByteStream body)
    : status(status), headers(lower_names(std::move(headers))), body(std::move(body)) {}

std::optional<std::string> HttpResponse::monitor_url() const {
    const auto link = header("link");
    if (!link) return std::nullopt;
    std::optional<std::string> found;
    split_each(*link, ',', [&](std::string_view one) {
        // split_each cannot be stopped early, so entries after the match are skipped here.
        if (found) return;
        std::optional<std::string_view> address;
        bool monitor = false;
        split_each(one, ';', [&](std::string_view part) {
            part = kavelon_base::trim_white_space(part);
            if (part.size() >= 2 && part.front() == '<' && part.back() == '>') {
                address = part.substr(1, part.size() - 2);
            } else if (part.starts_with("rel=")) {
                const auto rel = strip_quotes(kavelon_base::trim_white_space(part.substr(4)));
                if (kavelon_base::ascii_iequals(rel, "monitor")) monitor = true;
            }
        });
        if (address && monitor) found = std::string(*address);
    });
    return found;
}

// Puts equal names side by side, groups in order of first arrival and values in arrival order
// within each. A=1, B=2, a=3 comes out as a=1, a=3, b=2.
Headers collect_headers(const std::vector<std::pair<std::string, std::string>>& arrived) {
    // Each name is folded once; its group is found by hash, so many names
    // cost no more per line than a few.
    std::vector<std::string> names;
    names.reserve(arrived.size());  // the views below point into these
    std::unordered_map<std::string_view, std::size_t> group_of;
    std::vector<std::size_t> group(arrived.size());
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        names.push_back(kavelon_base::ascii_lower(arrived[i].first));
        // starts.size() is the next free group number. A name seen before keeps its number, and
        // only its count grows.
        const auto [found, fresh] = group_of.try_emplace(names.back(), starts.size());
        if (fresh) starts.push_back(0);
        group[i] = found->second;
        ++starts[group[i]];
    }
    std::size_t next = 0;
    // Turns counts into first positions: {2, 1} becomes {0, 2}, as exchange stores the running
    // total and returns the count to add.
    for (std::size_t& start : starts) next += std::exchange(start, next);
    Headers out(arrived.size());
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        const std::string& value = arrived[i].second;
        // starts now serves as a write position for each group. Moving the name out spoils the
        // views in group_of, which is not used after the first loop.
        out[starts[group[i]]++] = {std::move(names[i]), is_text_value(value) ? value : std::string()};
    }
    return out;
}

}  // namespace kavelon_http
