/*
 * Turns the JSON bodies of Disk answers into domain values in two stages. The readers fill plain
 * structs of text and numbers through a `JsonReader`, and the converters then validate paths and
 * types and parse dates. Each body goes through `read_body`, which checks the end of the input and
 * turns a reader failure into an invalid-response error. Values filled in before a failure stay in
 * local variables and are dropped, so callers get a complete result or an error. Links take one
 * more step, through `checked_link` or `operation_url`.
 */
#include <fmt/format.h>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_yadisk::api {
namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonReader;
using kavelon_domain::RemoteEntry;
using kavelon_domain::ResourceKind;
using kavelon_domain::Timestamp;

// Takes its text from the reader's stored error, so call it once a read or `finish` on that same
// reader has failed.
RepositoryError unreadable(const JsonReader& r) { return RepositoryError::invalid_response(r.error().to_string()); }

// An answer holding a value the client does not know, named in the text.
RepositoryError invalid_value(i18n::Key key, std::string_view name, std::string_view value) {
    // `name` must match the placeholder in the translated message, such as "type" or "status";
    // `value` is the text the service sent.
    return RepositoryError::invalid_response(i18n::tr_format(key, {{name, i18n::Arg::text(value)}}));
}

// Null clears the value and counts as success. `take_null` also returns false when the reader has
// failed, so `ok` is asked before a string is attempted. The string is read in place, which leaves
// `out` engaged even if that read fails.
bool read_optional_string(JsonReader& r, std::optional<std::string>& out) {
    if (r.take_null()) {
        out.reset();
        return true;
    }
    if (!r.ok()) return false;
    return r.read_string(out.emplace());
}

// Reads an object whose members are all read by `on_field`; `required`
// holds the indices that must be there.
template <std::size_t N, class OnField>
bool read_shape(JsonReader& r, std::string_view what, const std::string_view (&names)[N],
                std::initializer_list<std::size_t> required, OnField&& on_field) {
    // `on_field` receives a member's position in `names`, and `required` uses the same positions.
    // The check for required members comes last, because a member may appear anywhere in the
    // object.
    FieldSet fields(names);
    return kavelon_base::read_object(r, what, fields, on_field) && fields.require(r, required);
}

// An object or null; null and absence read the same.
template <class ReadBody>
bool read_nullable(JsonReader& r, bool& present, ReadBody&& read_body) {
    if (r.take_null()) return true;
    if (!r.ok()) return false;
    present = true;
    return read_body();
}

// Appends each element first and reads into it in place, so after a failure the last item may be
// half filled. The loop can end at the closing bracket or on an error, and the final `ok` tells
// the two apart.
template <class Item, class ReadItem>
bool read_items(JsonReader& r, std::vector<Item>& items, ReadItem&& read_item) {
    if (!r.begin_array("a sequence")) return false;
    while (r.next_element()) {
        if (!read_item(items.emplace_back())) return false;
    }
    return r.ok();
}

// The order is tied to the switch in `read_entry`: "size" is at index 4 and so is handled by case
// 4. A name inserted in the middle shifts all later cases, and the last index falls to `default`.
constexpr std::string_view kEntryNames[] = {"name",    "path",     "type", "mime_type",
                                            "size",    "created", "modified", "md5"};

bool read_entry(JsonReader& r, ApiEntry& e) {
    // Indices 0 and 1, name and path, must be present. Other members keep the struct's defaults
    // when absent: type "file", size 0, and empty optionals.
    return read_shape(r, "struct ApiEntry", kEntryNames, {0, 1}, [&](std::size_t i) {
        switch (i) {
            case 0: return r.read_string(e.name);
            case 1: return r.read_string(e.path);
            case 2: return r.read_string(e.type);
            case 3: return read_optional_string(r, e.mime_type);
            case 4: return r.read_u64(e.size);
            case 5: return read_optional_string(r, e.created);
            case 6: return read_optional_string(r, e.modified);
            default: return read_optional_string(r, e.md5);
        }
    });
}

// Positions again match the switch below, but differ from the entry table: index 3 is the original
// path here, not the MIME type.
constexpr std::string_view kTrashedNames[] = {"name", "path", "type", "origin_path", "size", "deleted"};

bool read_trashed(JsonReader& r, TrashedApiEntry& e) {
    return read_shape(r, "struct TrashedApiEntry", kTrashedNames, {0, 1}, [&](std::size_t i) {
        switch (i) {
            case 0: return r.read_string(e.name);
            case 1: return r.read_string(e.path);
            case 2: return r.read_string(e.type);
            case 3: return read_optional_string(r, e.origin_path);
            case 4: return r.read_u64(e.size);
            default: return read_optional_string(r, e.deleted);
        }
    });
}

// What both listing forms are read into before conversion; `total` stays empty when the answer
// gives none.
struct Listing {
    std::vector<ApiEntry> items;
    std::optional<std::uint64_t> total;
};

constexpr std::string_view kListNames[] = {"_embedded"};
constexpr std::string_view kEmbeddedNames[] = {"items", "total"};
constexpr std::string_view kItemsNames[] = {"items"};

bool read_embedded(JsonReader& r, Listing& out) {
    return read_shape(r, "struct Embedded", kEmbeddedNames, {}, [&](std::size_t i) {
        if (i == 0) return read_items(r, out.items, [&](ApiEntry& e) { return read_entry(r, e); });
        // A null total is accepted and leaves the count unknown, which is distinct from a total of
        // 0.
        if (r.take_null()) return true;
        return r.ok() && r.read_u64(out.total.emplace());
    });
}

// The wrapper member is not required and may be null, so an answer without it reads as an empty
// listing rather than an error.
bool read_list_response(JsonReader& r, Listing& out) {
    return read_shape(r, "struct ListResponse", kListNames, {}, [&](std::size_t) {
        bool present = false;
        return read_nullable(r, present, [&] { return read_embedded(r, out); });
    });
}

// Here the items stand at the top level, without the "_embedded" wrapper of a folder listing.
bool read_files_response(JsonReader& r, Listing& out) {
    return read_shape(r, "struct FilesResponse", kItemsNames, {}, [&](std::size_t) {
        return read_items(r, out.items, [&](ApiEntry& e) { return read_entry(r, e); });
    });
}

constexpr std::string_view kTrashListNames[] = {"_embedded"};

// Same nesting as a folder listing, but no total is read, so the items go straight into the
// vector.
bool read_trash_response(JsonReader& r, std::vector<TrashedApiEntry>& items) {
    return read_shape(r, "struct TrashResponse", kTrashListNames, {}, [&](std::size_t) {
        bool present = false;
        return read_nullable(r, present, [&] {
            return read_shape(r, "struct TrashEmbedded", kItemsNames, {}, [&](std::size_t) {
                return read_items(r, items, [&](TrashedApiEntry& e) { return read_trashed(r, e); });
            });
        });
    });
}

// Reads the whole body with `read`; only white space may follow.
template <class Read>
std::expected<void, RepositoryError> read_body(std::string_view body, Read&& read) {
    JsonReader r(body);
    // `finish` runs after a successful read and rejects anything left over, so a valid object
    // followed by stray text fails as a whole.
    if (!read(r) || !r.finish()) return std::unexpected(unreadable(r));
    return {};
}

// The match is exact and case-sensitive: "dir" is a folder, while "Dir" or an empty text is an
// error that quotes the value.
std::expected<ResourceKind, RepositoryError> kind_of(std::string_view type) {
    if (type == "dir") return ResourceKind::Dir;
    if (type == "file") return ResourceKind::File;
    return std::unexpected(invalid_value(i18n::keys::unknown_resource_type_type, "type", type));
}

// An absent date and an unparsable one both give nothing. A bad date therefore does not fail the
// entry, unlike a bad path or type.
std::optional<Timestamp> date_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto seconds = parse_rfc3339(*text);
    if (!seconds) return std::nullopt;
    return Timestamp(*seconds);
}

// Offset and limit are the caller's own numbers copied into the page, not values from the answer.
// The first item that fails conversion discards the page, so a shortened list is never passed off
// as complete.
std::expected<RemotePage, RepositoryError> convert_page(Listing listing, std::uint64_t offset,
                                                        std::uint64_t limit) {
    RemotePage page;
    page.total = listing.total;
    page.offset = offset;
    page.limit = limit;
    page.items.reserve(listing.items.size());
    for (ApiEntry& item : listing.items) {
        auto entry = convert_entry(std::move(item));
        if (!entry) return std::unexpected(std::move(entry.error()));
        page.items.push_back(std::move(*entry));
    }
    return page;
}

// One string member, required.
std::expected<std::string, RepositoryError> read_single(std::string_view body, std::string_view what,
                                                        const std::string_view (&names)[1]) {
    // The names array is fixed at one element, so the callback can ignore the index; 0 in the
    // required list makes that member mandatory.
    std::string value;
    auto read = read_body(body, [&](JsonReader& r) {
        return read_shape(r, what, names, {0}, [&](std::size_t) { return r.read_string(value); });
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return value;
}

constexpr std::string_view kHrefNames[] = {"href"};
constexpr std::string_view kUploadNames[] = {"href", "method"};
constexpr std::string_view kStatusNames[] = {"status"};
constexpr std::string_view kTypeNames[] = {"type"};

}  // namespace

// Path and type are checked before any field is filled. The entry is taken by value, so its
// strings can be moved out instead of copied.
std::expected<RemoteEntry, RepositoryError> convert_entry(ApiEntry entry) {
    auto path = to_remote_path(entry.path);
    if (!path) return std::unexpected(std::move(path.error()));
    auto kind = kind_of(entry.type);
    if (!kind) return std::unexpected(std::move(kind.error()));
    RemoteEntry out;
    out.path = std::move(*path);
    out.name = std::move(entry.name);
    out.kind = *kind;
    out.mime_type = std::move(entry.mime_type);
    out.size = entry.size;
    out.created = date_of(entry.created);
    out.modified = date_of(entry.modified);
    out.md5 = std::move(entry.md5);
    return out;
}

std::expected<TrashedResource, RepositoryError> convert_trashed(TrashedApiEntry entry) {
    std::string_view text = entry.path;
    // At most one prefix is removed: "trash:/a.jpg" and "disk:/a.jpg" both become "/a.jpg". `text`
    // is a view into `entry.path`, so that string must not be moved away before the parse.
    if (text.size() > 5 && text.starts_with("trash:")) {
        text.remove_prefix(6);
    } else if (text.starts_with("disk:")) {
        text.remove_prefix(5);
    }
    auto path = RemotePath::parse(text);
    if (!path) return std::unexpected(RepositoryError::invalid_response(path.error().message()));
    TrashedResource out;
    out.path = std::move(*path);
    // A missing original path is allowed and stays empty, but one that is present and invalid
    // fails the resource.
    if (entry.origin_path) {
        auto origin = to_remote_path(*entry.origin_path);
        if (!origin) return std::unexpected(std::move(origin.error()));
        out.origin_path = std::move(*origin);
    }
    auto kind = kind_of(entry.type);
    if (!kind) return std::unexpected(std::move(kind.error()));
    out.kind = *kind;
    out.deleted = date_of(entry.deleted);
    out.name = std::move(entry.name);
    out.size = entry.size;
    return out;
}

std::expected<RemotePage, RepositoryError> parse_page(std::string_view body, std::uint64_t offset,
                                                      std::uint64_t limit) {
    Listing listing;
    auto read = read_body(body, [&](JsonReader& r) { return read_list_response(r, listing); });
    if (!read) return std::unexpected(std::move(read.error()));
    return convert_page(std::move(listing), offset, limit);
}

std::expected<RemotePage, RepositoryError> parse_files_page(std::string_view body, std::uint64_t offset,
                                                            std::uint64_t limit) {
    Listing listing;
    auto read = read_body(body, [&](JsonReader& r) { return read_files_response(r, listing); });
    if (!read) return std::unexpected(std::move(read.error()));
    // Pages of this listing carry no total, so a caller cannot learn the overall count from them.
    listing.total.reset();
    return convert_page(std::move(listing), offset, limit);
}

std::expected<std::vector<TrashedResource>, RepositoryError> parse_trash_page(std::string_view body) {
    std::vector<TrashedApiEntry> items;
    auto read = read_body(body, [&](JsonReader& r) { return read_trash_response(r, items); });
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<TrashedResource> out;
    out.reserve(items.size());
    for (TrashedApiEntry& item : items) {
        auto converted = convert_trashed(std::move(item));
        if (!converted) return std::unexpected(std::move(converted.error()));
        out.push_back(std::move(*converted));
    }
    return out;
}

// A failed read is passed on unchanged; a link that was read must still pass `checked_link` before
// anyone gets it.
std::expected<std::string, RepositoryError> parse_href(std::string_view body) {
    auto href = read_single(body, "struct HrefResponse", kHrefNames);
    if (!href) return href;
    return checked_link(*href);
}

std::expected<UploadTarget, RepositoryError> parse_upload_link(std::string_view body) {
    std::string href;
    std::optional<std::string> method;
    auto read = read_body(body, [&](JsonReader& r) {
        return read_shape(r, "struct UploadResponse", kUploadNames, {0}, [&](std::size_t i) {
            return i == 0 ? r.read_string(href) : read_optional_string(r, method);
        });
    });
    if (!read) return std::unexpected(std::move(read.error()));
    auto checked = checked_link(href);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // PUT is the default, kept when the method is absent or null. "POST" replaces it, and any
    // other text, such as "PATCH" or lower-case "put", is an error. The link is checked earlier,
    // so its error comes first.
    UploadTarget target{std::move(*checked), kavelon_domain::UploadMethod::Put};
    if (method && *method == "POST") {
        target.method = kavelon_domain::UploadMethod::Post;
    } else if (method && *method != "PUT") {
        return std::unexpected(invalid_value(i18n::keys::unsupported_upload_method_method, "method", *method));
    }
    return target;
}

// "failed" is a successful parse: the operation's failure comes back as a status for the caller to
// act on. The error branch means that the answer was unreadable or the status unknown.
std::expected<OperationStatus, RepositoryError> parse_operation_status(std::string_view body) {
    auto status = read_single(body, "struct OperationResponse", kStatusNames);
    if (!status) return std::unexpected(std::move(status.error()));
    if (*status == "in-progress") return OperationStatus::InProgress;
    if (*status == "success") return OperationStatus::Success;
    if (*status == "failed") return OperationStatus::Failed;
    return std::unexpected(invalid_value(i18n::keys::unknown_operation_status_status, "status", *status));
}

std::expected<std::string, RepositoryError> parse_operation_link(std::string_view body) {
    auto href = read_single(body, "struct Link", kHrefNames);
    if (!href) return href;
    // Held to the narrower operation rule instead of `checked_link`, so a valid file link on
    // another host is refused here.
    return operation_url(*href);
}

std::expected<ResourceKind, RepositoryError> parse_resource_kind(std::string_view body) {
    // The default is set before reading and survives when the member is absent: an empty object
    // gives File, while a "type" of "dir" gives Dir.
    std::string type(default_kind());
    auto read = read_body(body, [&](JsonReader& r) {
        return read_shape(r, "struct Resource", kTypeNames, {}, [&](std::size_t) { return r.read_string(type); });
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return kind_of(type);
}

}  // namespace kavelon_yadisk::api
