/*
 * Builds, checks and takes apart the text keys that identify photos: "local:" with a 32-digit root
 * fingerprint and escaped names, "disk:" with a path, or "share:" with a public key and a path.
 * The parsing functions and both path getters start from scope_view, which reads the scope from
 * the front of the key. PhotoKey::local writes a local key and local_path turns it back into a
 * path, but only for a root with the same fingerprint. Names are escaped when written, then
 * decoded and checked again when read.
 */
#include "kavelon_domain/photo_key.hpp"

#include <vector>

#include "kavelon_base/sha256.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "segments.hpp"

namespace kavelon_domain {

namespace {

constexpr std::string_view kLocalPrefix = "local:";
constexpr std::string_view kDiskPrefix = "disk:";
constexpr std::string_view kSharePrefix = "share:";
// Twice the byte count that root_token passes to hex_prefix: 16 bytes give 32 digits. Change both
// together, or scope_view will refuse the keys that PhotoKey::local writes.
constexpr std::size_t kFingerprintLength = 32;
constexpr char kHex[] = "0123456789abcdef";

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that is_hex_digit accepted; anything else falls through to the last line and
// gives a meaningless number.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Path components the way the platform parser yields them: the root "/"
// first for an absolute path, separators collapsed, a trailing separator
// ignored and "." dropped except at the very start of a relative path.
struct Components {
    bool absolute = false;
    std::vector<std::string_view> names;  // may hold "." (leading) and ".."
};

// "/a//./b/" gives absolute with "a" and "b", while "./a" gives "." and "a". The names are views
// into path, which must outlive the result.
Components split_components(std::string_view path) {
    Components c;
    c.absolute = !path.empty() && path.front() == '/';
    detail::Segments segments(path, '/');
    std::string_view seg;
    bool first = true;
    while (segments.next(seg)) {
        if (!seg.empty() && !(seg == "." && (c.absolute || !first))) c.names.push_back(seg);
        first = false;
    }
    return c;
}

void append_percent(std::string& out, unsigned char b) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
}

// Valid UTF-8 stays readable and only the characters that would confuse a key are escaped, so
// "50%.jpg" becomes "50%25.jpg". The percent sign has to be among them, since decode_segment takes
// it as the start of an escape.
void append_escaped_name(std::string& out, std::string_view name) {
    if (kavelon_base::is_valid_utf8(name)) {
        std::size_t pos = 0;
        while (pos < name.size()) {
            const kavelon_base::Utf8Step step = kavelon_base::decode_utf8(name, pos);
            if (step.ch == '%' || step.ch == '/' || step.ch == '\\' ||
                kavelon_base::is_control_char(step.ch)) {
                // A character can take several bytes, and each byte gets an escape of its own.
                for (std::size_t i = 0; i < step.length; ++i) {
                    append_percent(out, static_cast<unsigned char>(name[pos + i]));
                }
            } else {
                out.append(name.substr(pos, step.length));
            }
            pos += step.length;
        }
        return;
    }
    // Bytes that are not valid UTF-8 cannot stand in the key as text, so everything outside a
    // small ASCII set is escaped: a byte 0xFF becomes "%ff".
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            append_percent(out, b);
        }
    }
}

// Decodes one key segment; nothing when an escape is broken or the result
// could name anything but one entry inside the folder.
std::optional<std::string> decode_segment(std::string_view seg) {
    std::string out;
    out.reserve(seg.size());
    for (std::size_t i = 0; i < seg.size(); ++i) {
        if (seg[i] != '%') {
            out.push_back(seg[i]);
            continue;
        }
        // Both digits must be there, so "%4" at the end of a segment is refused. The length test
        // comes first to keep the two reads inside the segment.
        if (i + 2 >= seg.size() || !is_hex_digit(seg[i + 1]) || !is_hex_digit(seg[i + 2]))
            return std::nullopt;
        out.push_back(static_cast<char>(hex_value(seg[i + 1]) * 16 + hex_value(seg[i + 2])));
        i += 2;
    }
    // No file name holds a NUL byte; one would cut the path short at the
    // system call.
    if (out == "." || out == ".." || out.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos ||
        !kavelon_base::is_valid_utf8(out)) {
        return std::nullopt;
    }
    return out;
}

std::string hex_prefix(const kavelon_base::Sha256Bytes& digest, std::size_t bytes) {
    return kavelon_base::hex_lower(std::span(digest.data(), bytes));
}

}  // namespace

namespace {

// The scope without copying its text; the key operations run per gallery
// item.
struct ScopeView {
    SourceScope::Kind kind;
    // A view into the key text, not to be kept longer than it. It holds the fingerprint for Local
    // and the public key for Share, and is empty for Disk.
    std::string_view text;
};

// Splits at the first colon only, so later colons belong to the rest: "share:abc/x:y.jpg" gives
// Share with "abc". The path after the scope is not examined here.
std::optional<ScopeView> scope_view(std::string_view key_text) {
    const std::size_t colon = key_text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view word = key_text.substr(0, colon);
    const std::string_view rest = key_text.substr(colon + 1);
    if (word == "disk") return ScopeView{SourceScope::Kind::Disk, {}};
    // Without a slash, find gives npos and substr then takes the whole rest.
    const std::string_view head = rest.substr(0, rest.find('/'));
    if (word == "local") {
        if (head.size() != kFingerprintLength) return std::nullopt;
        for (const char c : head) {
            if (!is_hex_digit(c)) return std::nullopt;
        }
        return ScopeView{SourceScope::Kind::Local, head};
    }
    if (word == "share" && !head.empty()) return ScopeView{SourceScope::Kind::Share, head};
    return std::nullopt;
}

}  // namespace

std::optional<SourceScope> SourceScope::parse(std::string_view key_text) {
    const std::optional<ScopeView> view = scope_view(key_text);
    if (!view) return std::nullopt;
    switch (view->kind) {
        case Kind::Disk:
            return SourceScope::disk();
        case Kind::Local:
            return SourceScope::local(std::string(view->text));
        case Kind::Share:
            return SourceScope::share(std::string(view->text));
    }
    return std::nullopt;
}

PhotoKey PhotoKey::local(const std::filesystem::path& root, const std::filesystem::path& file) {
    return local(root, photo_key::root_token(root), file);
}

// root_token must be the result of photo_key::root_token for the same root; this is not checked
// here. Passing it in saves hashing the root again for each file. With root "/photos", the file
// "/photos/2024/a.jpg" becomes the token followed by "/2024/a.jpg".
PhotoKey PhotoKey::local(const std::filesystem::path& root, std::string_view root_token,
                         const std::filesystem::path& file) {
    const Components root_c = split_components(root.native());
    const Components file_c = split_components(file.native());

    std::vector<std::string_view> relative;
    // An empty root has no components, so every path starts with it.
    const bool empty_root = !root_c.absolute && root_c.names.empty();
    // Compares whole components, so "/photos2/a.jpg" is not under "/photos". The length test must
    // stand before std::equal, which would otherwise read past the end of the shorter file path.
    const bool under_root = (root_c.absolute == file_c.absolute || empty_root) &&
                            root_c.names.size() <= file_c.names.size() &&
                            std::equal(root_c.names.begin(), root_c.names.end(), file_c.names.begin());
    if (under_root) {
        relative.assign(file_c.names.begin() + static_cast<std::ptrdiff_t>(root_c.names.size()),
                        file_c.names.end());
    } else if (file_c.absolute && !file_c.names.empty() && file_c.names.back() != "..") {
        // Outside the root: the file name alone, so the key stays inside it.
        relative.push_back(file_c.names.back());
    } else {
        // Reached by a relative path that does not start with the root, and by an absolute one
        // that has no names or ends in "..".
        relative = file_c.names;
    }

    std::string text;
    text.reserve(kLocalPrefix.size() + kFingerprintLength + 1 + file.native().size());
    text += kLocalPrefix;
    text += root_token;
    text.push_back('/');
    bool first = true;
    for (const std::string_view name : relative) {
        // decode_segment refuses both of these names, so a key holding one could not be turned
        // back into a path.
        if (name == "." || name == "..") continue;
        if (!first) text.push_back('/');
        append_escaped_name(text, name);
        first = false;
    }
    return PhotoKey(std::move(text));
}

// Checks the scope and that something follows it, so "disk:" alone is refused. Broken escapes in
// the names are not noticed until local_path decodes them.
std::optional<PhotoKey> PhotoKey::parse(std::string_view text) {
    const std::optional<ScopeView> scope = scope_view(text);
    if (!scope) return std::nullopt;
    std::size_t prefix = 0;
    switch (scope->kind) {
        case SourceScope::Kind::Disk:
            prefix = kDiskPrefix.size();
            break;
        case SourceScope::Kind::Local:
            prefix = kLocalPrefix.size() + kFingerprintLength + 1;
            break;
        case SourceScope::Kind::Share:
            prefix = kSharePrefix.size() + scope->text.size();
            break;
    }
    // Also makes the index prefix - 1 valid for the slash test on the next line.
    if (text.size() <= prefix) return std::nullopt;
    if (scope->kind == SourceScope::Kind::Local && text[prefix - 1] != '/') return std::nullopt;
    return PhotoKey(std::string(text));
}

std::optional<std::filesystem::path> PhotoKey::local_path(std::string_view key,
                                                          const std::filesystem::path& root) {
    const std::optional<ScopeView> scope = scope_view(key);
    // Recomputes the fingerprint, so a key made for another root gives nothing instead of a path
    // under this one.
    if (!scope || scope->kind != SourceScope::Kind::Local || scope->text != photo_key::root_token(root)) {
        return std::nullopt;
    }
    const std::size_t prefix = kLocalPrefix.size() + kFingerprintLength;
    if (key.size() <= prefix + 1 || key[prefix] != '/') return std::nullopt;
    const std::string_view rest = key.substr(prefix + 1);

    std::filesystem::path out = root;
    detail::Segments segments(rest, '/');
    std::string_view seg;
    while (segments.next(seg)) {
        // An empty piece comes from a doubled or trailing slash, which PhotoKey::local does not
        // write between names.
        if (seg.empty()) return std::nullopt;
        std::optional<std::string> name = decode_segment(seg);
        if (!name) return std::nullopt;
        // An absolute name would make this operator replace the whole path. decode_segment lets no
        // slash through, so each step adds one name below root.
        out /= *name;
    }
    return out;
}

// The slash after a public key stays in the result: "share:abc/x.jpg" gives "/x.jpg". A local key
// has no remote path.
std::optional<std::string> PhotoKey::remote_path(std::string_view key) {
    const std::optional<ScopeView> scope = scope_view(key);
    if (!scope) return std::nullopt;
    switch (scope->kind) {
        case SourceScope::Kind::Disk:
            return std::string(key.substr(kDiskPrefix.size()));
        case SourceScope::Kind::Share:
            return std::string(key.substr(kSharePrefix.size() + scope->text.size()));
        case SourceScope::Kind::Local:
            return std::nullopt;
    }
    return std::nullopt;
}

namespace photo_key {

// Hashes the root exactly as spelled, so "/photos" and "/photos/" have different tokens and their
// keys do not match each other.
std::string root_token(const std::filesystem::path& root) {
    return hex_prefix(kavelon_base::sha256(std::string_view(root.native())), 16);
}

// Four bytes give 8 digits, enough to tell texts apart in a log but too few to serve as a unique
// identity.
std::string path_token(std::string_view text) { return hex_prefix(kavelon_base::sha256(text), 4); }

}  // namespace photo_key

}  // namespace kavelon_domain
