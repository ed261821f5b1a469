// The album's JSON read in one pass with the pull reader: only the members
// the reader uses are kept, and nothing else of an answer is ever built.

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "kavelon_desktop/share_source/album_link.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_desktop::album_link {

namespace {

using kavelon_base::JsonKind;
using kavelon_base::JsonReader;

// Readers of one value: the wanted kind, or absent with the value dropped.
std::optional<std::string> text(JsonReader& reader) {
    std::string out;
    if (reader.peek() == JsonKind::String && reader.read_string(out)) return out;
    reader.skip_value();
    return std::nullopt;
}

// Absent, false and any other kind of value all come out as false; use flag() where absence must
// be told apart.
bool is_true(JsonReader& reader) {
    bool out = false;
    if (reader.peek() == JsonKind::Bool) return reader.read_bool(out) && out;
    reader.skip_value();
    return false;
}

// Keeps "missing" apart from "false". The list's `completed` needs this, as AlbumSession::load
// refuses a page that doesn't state it.
std::optional<bool> flag(JsonReader& reader) {
    bool out = false;
    if (reader.peek() == JsonKind::Bool && reader.read_bool(out)) return out;
    reader.skip_value();
    return std::nullopt;
}

// An integer's text; a fraction or an exponent makes it no integer.
std::optional<std::string_view> integer(JsonReader& reader) {
    std::string_view raw;
    if (reader.peek() != JsonKind::Number) {
        reader.skip_value();
        return std::nullopt;
    }
    // The number is consumed here in either case, so a refused one needs no skip. "1.0" and "1e3"
    // are refused although their values are whole.
    if (!reader.take_raw_value(raw) || raw.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
    return raw;
}

// Converts only if the whole text is a number that fits T: 18446744073709551616 is one too many
// for 64 unsigned bits and gives nothing, not a clipped value.
template <class T>
std::optional<T> integer_of(std::string_view digits) {
    T value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// "-0" is the one negative text of a non-negative value.
std::optional<std::uint64_t> unsigned_of(std::string_view digits) {
    // from_chars accepts no minus sign for an unsigned type, so "-0" needs its own case, while
    // "-5" is refused below.
    if (digits == "-0") return 0;
    return integer_of<std::uint64_t>(digits);
}

std::optional<std::uint64_t> size(JsonReader& reader) {
    const auto digits = integer(reader);
    return digits ? unsigned_of(*digits) : std::nullopt;
}

// Calls `each` at every element of an array and gives true; any other value
// is dropped and gives false.
template <class Each>
bool each_element(JsonReader& reader, Each&& each) {
    if (reader.peek() != JsonKind::Array) {
        reader.skip_value();
        return false;
    }
    // `each` must consume exactly one value per call, or the reader loses its place in the array.
    reader.begin_array("");
    while (reader.next_element()) each();
    return true;
}

// Elements that are no usable id are left out: ["a", 7, null] gives "a" and "7". A value that is
// no array gives an empty list.
std::vector<std::string> ids(JsonReader& reader) {
    std::vector<std::string> out;
    each_element(reader, [&] {
        if (auto id = id_string(reader)) out.push_back(std::move(*id));
    });
    return out;
}

// One row of a table: a member's name and the function that reads its value into the record. That
// function must consume the value whatever its kind, which the readers above do by skipping what
// they can't use.
template <class Record>
using Members = std::pair<std::string_view, void (*)(JsonReader&, Record&)>;

// Reads an object member by member into `out`: a key of `members` reads its
// value, any other key is skipped; any other value leaves `out` as it is.
template <class Record, std::size_t N>
void read_members(JsonReader& reader, Record& out, const Members<Record> (&members)[N]) {
    if (reader.peek() != JsonKind::Object) {
        reader.skip_value();
        return;
    }
    reader.begin_object("");
    std::string_view key;
    while (reader.next_member(key)) {
        // Keys are matched exactly, case included; the search is linear, which suits tables this
        // short.
        const auto* member =
            std::find_if(std::begin(members), std::end(members), [&](const auto& m) { return m.first == key; });
        if (member == std::end(members)) {
            reader.skip_value();
        } else {
            member->second(reader, out);
        }
    }
}

constexpr Members<AlbumMeta> META[] = {
    {"mimetype", [](JsonReader& r, AlbumMeta& m) { m.mimetype = text(r); }},
    {"size", [](JsonReader& r, AlbumMeta& m) { m.size = size(r); }},
    {"original", [](JsonReader& r, AlbumMeta& m) { m.original = text(r); }},
    {"xxxlPreview", [](JsonReader& r, AlbumMeta& m) { m.xxxl_preview = text(r); }},
    {"lPreview", [](JsonReader& r, AlbumMeta& m) { m.l_preview = text(r); }},
};

// `meta` is cleared before it is read, so a value that is no object leaves it empty and nothing of
// an earlier one remains.
constexpr Members<AlbumResource> RESOURCE[] = {
    {"id", [](JsonReader& r, AlbumResource& o) { o.id = id_string(r); }},
    {"albumItemId", [](JsonReader& r, AlbumResource& o) { o.album_item_id = id_string(r); }},
    {"type", [](JsonReader& r, AlbumResource& o) { o.type = text(r); }},
    {"name", [](JsonReader& r, AlbumResource& o) { o.name = text(r); }},
    {"path", [](JsonReader& r, AlbumResource& o) { o.path = text(r); }},
    {"mime_type", [](JsonReader& r, AlbumResource& o) { o.mime_type = text(r); }},
    {"size", [](JsonReader& r, AlbumResource& o) { o.size = size(r); }},
    {"created", [](JsonReader& r, AlbumResource& o) { o.created = resource_timestamp(r); }},
    {"modified", [](JsonReader& r, AlbumResource& o) { o.modified = resource_timestamp(r); }},
    {"meta", [](JsonReader& r, AlbumResource& o) { read_members(r, o.meta = {}, META); }},
    {"hash", [](JsonReader& r, AlbumResource& o) { o.hash = text(r); }},
    {"completed", [](JsonReader& r, AlbumResource& o) { o.completed = is_true(r); }},
    {"children", [](JsonReader& r, AlbumResource& o) { o.children = ids(r); }},
};

// `error` only counts when it is the boolean true; an error given as text or an object doesn't set
// `refused`.
constexpr Members<AlbumPage> PAGE[] = {
    {"wrongSk", [](JsonReader& r, AlbumPage& p) { p.wrong_sk = is_true(r); }},
    {"newSk", [](JsonReader& r, AlbumPage& p) { p.new_sk = text(r); }},
    {"error", [](JsonReader& r, AlbumPage& p) { p.refused = is_true(r); }},
    {"completed", [](JsonReader& r, AlbumPage& p) { p.completed = flag(r); }},
    {"resources",
     [](JsonReader& r, AlbumPage& p) {
         // The list is created first because the callback appends to it, and dropped again if the
         // value was no array. An empty array thus stays apart from a missing list, which
         // AlbumSession::load reports as an error.
         p.resources.emplace();
         if (!each_element(r, [&] { p.resources->push_back(read_resource(r)); })) p.resources.reset();
     }},
};

// The embedded state: the session key and root id, and every resource.
struct State {
    // Members can arrive in any order, so the three possible root ids are kept separately and
    // parse_prefetch chooses among them at the end.
    std::optional<std::string> sk, root_id, current_id, top_root_id;
    std::optional<std::unordered_map<std::string, AlbumResource>> resources;
};

constexpr Members<State> ENVIRONMENT[] = {
    {"sk", [](JsonReader& r, State& s) { s.sk = text(r); }},
    {"rootResourceId", [](JsonReader& r, State& s) { s.root_id = text(r); }},
    {"currentResourceId", [](JsonReader& r, State& s) { s.current_id = text(r); }},
};

// Reads an object keyed by id, unlike the array of a list page. If the value is no object, the map
// stays absent and parse_prefetch gives up.
void read_resources(JsonReader& reader, State& state) {
    state.resources.reset();
    if (reader.peek() != JsonKind::Object) {
        reader.skip_value();
        return;
    }
    state.resources.emplace();
    reader.begin_object("");
    std::string_view key;
    while (reader.next_member(key)) {
        // The key is only a view handed out by the reader, so it is copied before the reader moves
        // on to the value.
        std::string id(key);
        state.resources->insert_or_assign(std::move(id), read_resource(reader));
    }
}

constexpr Members<State> STATE[] = {
    {"environment",
     [](JsonReader& r, State& s) {
         // Cleared first, so that a repeated `environment` can't mix its fields with those of the
         // one before. The top-level root id is kept apart and not touched.
         s.sk = s.root_id = s.current_id = std::nullopt;
         read_members(r, s, ENVIRONMENT);
     }},
    {"rootResourceId", [](JsonReader& r, State& s) { s.top_root_id = text(r); }},
    {"resources", read_resources},
};

// The service's answers carry much the reader never looks at; what it
// skips is none of its business, repeated keys included.
JsonReader answer_reader(std::string_view text) {
    JsonReader reader(text);
    reader.set_skipped_keys_checked(false);
    return reader;
}

}  // namespace

// Ids come as text or as numbers, and both must give the same key: 42 and "42" both become "42".
// Negative numbers, fractions and other kinds give nothing.
std::optional<std::string> id_string(JsonReader& reader) {
    if (reader.peek() == JsonKind::String) return text(reader);
    const auto digits = integer(reader);
    const auto value = digits ? unsigned_of(*digits) : std::nullopt;
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

// Accepts an RFC 3339 text or an integer; the integer is passed on unchanged and may be negative.
// Text that doesn't parse gives nothing.
std::optional<std::int64_t> resource_timestamp(JsonReader& reader) {
    if (reader.peek() == JsonKind::String) {
        const auto written = text(reader);
        return written ? kavelon_yadisk::api::parse_rfc3339(*written) : std::nullopt;
    }
    const auto digits = integer(reader);
    return digits ? integer_of<std::int64_t>(*digits) : std::nullopt;
}

// A value that is no object still gives a resource, with all its fields empty; the callers then
// drop it for want of an id or a name.
AlbumResource read_resource(JsonReader& reader) {
    AlbumResource out;
    read_members(reader, out, RESOURCE);
    return out;
}

std::expected<AlbumPage, std::string> read_page(std::string_view body) {
    JsonReader reader = answer_reader(body);
    AlbumPage page;
    read_members(reader, page, PAGE);
    // The helpers don't report broken JSON themselves. It shows only here, so nothing read into
    // `page` may be used before this check.
    if (!reader.finish()) return std::unexpected(reader.error().to_string());
    return page;
}

// Turns the JSON embedded in the album page into the starting state of a session. Absent means the
// text is broken or lacks the session key, the resources, or a root with a hash; the list requests
// could not be made without these.
std::optional<AlbumPrefetch> parse_prefetch(std::string_view text) {
    JsonReader reader = answer_reader(text);
    State state;
    read_members(reader, state, STATE);
    if (!reader.finish() || !state.sk || !state.resources) return std::nullopt;
    // The environment's root id goes first, then the top-level one, then the current resource.
    // Only presence decides: if the chosen id is not among the resources, the others are not
    // tried.
    const auto& root_id = state.root_id ? state.root_id : state.top_root_id ? state.top_root_id : state.current_id;
    if (!root_id) return std::nullopt;
    const auto album = state.resources->find(*root_id);
    if (album == state.resources->end() || !album->second.hash) return std::nullopt;
    AlbumPrefetch out;
    out.sk = std::move(*state.sk);
    // The root's hash, completion and children are taken before the map that holds the root is
    // moved away.
    out.hash = *album->second.hash;
    out.completed = album->second.completed;
    out.ids = album->second.children;
    out.resources = std::move(*state.resources);
    if (!out.ids.empty()) {
        if (auto last = out.resources.find(out.ids.back()); last != out.resources.end()) {
            // The list continues after the last child, so that child's item id becomes the
            // starting point. If the child is unknown or has no such id, it stays empty and
            // list_body sends null.
            out.last_item_id = last->second.album_item_id;
        }
    }
    return out;
}

}  // namespace kavelon_desktop::album_link
