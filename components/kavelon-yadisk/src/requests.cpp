/*
 * Builds the request URLs of the disk API. Each builder takes a base from endpoint, appends
 * form-encoded pairs through Query and moves the finished string out. The URL names the resource
 * and options only; the caller picks the HTTP method, which is why a few builders share the same
 * endpoint.
 */
#include <fmt/format.h>

#include "kavelon_yadisk/api.hpp"

namespace kavelon_yadisk::api {
namespace {

// These bytes stay as they are in form encoding; a space is dealt with by the caller. The ranges
// are spelled out so the result does not depend on the locale, as isalnum would.
bool kept_as_is(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

// Collects pairs into one URL in the order they are added. The base must not hold a query already,
// since the first pair is joined with "?".
class Query {
public:
    explicit Query(std::string base) : url_(std::move(base)) {}

    // Both key and value are encoded here, so callers pass raw text; text encoded beforehand would
    // have its "%" turned into "%25".
    Query& add(std::string_view key, std::string_view value) {
        url_.push_back(first_ ? '?' : '&');
        first_ = false;
        append_form_encoded(url_, key);
        url_.push_back('=');
        append_form_encoded(url_, value);
        return *this;
    }
    Query& number(std::string_view key, std::uint64_t value) { return add(key, fmt::format("{}", value)); }
    Query& flag(std::string_view key, bool value) { return add(key, value ? "true" : "false"); }

    // Moves the string out, so this has to be the last call on the object.
    std::string take() { return std::move(url_); }

private:
    std::string url_;
    bool first_ = true;
};

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. "disk:/a b" comes
// out as "disk%3A%2Fa+b".
void append_form_encoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Without the cast a byte above 0x7F could be negative where char is signed, and the shift
        // below would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (kept_as_is(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The high half of the byte goes first: "/" is 0x2F, so 2 and 15 give "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
}

// An empty sub adds no slash: "resources" with "" ends in "/disk/resources", with "copy" in
// "/disk/resources/copy". Neither part is encoded, so "trash/resources" keeps its slash.
std::string endpoint(std::string_view segment, std::string_view sub) {
    std::string url(kBaseUrl);
    url += "/disk/";
    url += segment;
    if (!sub.empty()) {
        url.push_back('/');
        url += sub;
    }
    return url;
}

// The prefix marks a path on the user's own disk; to_remote_path strips it again from answers.
std::string disk_path(const RemotePath& path) { return "disk:" + path.text(); }

std::string resources_url(std::initializer_list<QueryPair> pairs) {
    Query q(endpoint("resources", ""));
    for (const auto& [key, value] : pairs) q.add(key, value);
    return q.take();
}

std::string list_folder_url(const RemotePath& path, std::uint64_t offset, std::uint64_t limit) {
    return Query(endpoint("resources", "")).add("path", disk_path(path)).number("limit", limit).number("offset", offset).take();
}

std::string list_stream_url(std::uint64_t offset, std::uint64_t limit) {
    return Query(endpoint("resources/files", ""))
        .add("media_type", "image")
        .number("limit", limit)
        .number("offset", offset)
        .take();
}

std::string trash_list_url(std::uint64_t offset, std::uint64_t limit) {
    return Query(endpoint("trash/resources", "")).number("limit", limit).number("offset", offset).take();
}

// The path is sent as given, without the "disk:" prefix that the other account URLs put on theirs.
std::string trash_restore_url(std::string_view trashed_path, bool overwrite) {
    return Query(endpoint("trash/resources/restore", ""))
        .add("path", trashed_path)
        .flag("overwrite", overwrite)
        .take();
}

// The same address as other resource calls; it removes something only when sent with DELETE.
// "permanently" set to false asks for the trash instead of final deletion.
std::string trash_url(const RemotePath& path) {
    return Query(endpoint("resources", "")).add("path", disk_path(path)).add("permanently", "false").take();
}

std::string download_url(const RemotePath& path) {
    return Query(endpoint("resources", "download")).add("path", disk_path(path)).take();
}

std::string upload_url(const RemotePath& path, bool overwrite) {
    return Query(endpoint("resources", "upload")).add("path", disk_path(path)).flag("overwrite", overwrite).take();
}

std::string copy_url(const RemotePath& from, const RemotePath& to, bool overwrite) {
    return Query(endpoint("resources", "copy"))
        .add("from", disk_path(from))
        .add("path", disk_path(to))
        .flag("overwrite", overwrite)
        .take();
}

// Here the path has no "disk:" prefix, since it is read within the resource that public_key names.
std::string public_list_url(std::string_view public_key, const RemotePath& path, std::uint64_t offset,
                            std::uint64_t limit) {
    return Query(endpoint("public/resources", ""))
        .add("public_key", public_key)
        .add("path", path.text())
        .number("limit", limit)
        .number("offset", offset)
        .take();
}

std::string public_download_url(std::string_view public_key, const RemotePath& path) {
    return Query(endpoint("public/resources", "download"))
        .add("public_key", public_key)
        .add("path", path.text())
        .take();
}

}  // namespace kavelon_yadisk::api
