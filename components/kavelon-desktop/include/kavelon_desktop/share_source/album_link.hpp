#pragma once
// Public albums have no public interface: the album is read the way its web
// page reads it (the page's embedded state, then the web client's list
// endpoint, page by page), kept for ten minutes, and its files fetched
// through the signed addresses it lists.

#include <kavelon_http/transport.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelon_app/backends/source_backends.hpp"
#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_domain/share_link.hpp"

namespace kavelon_desktop::album_link {

using kavelon_app::ShareAccessError;

inline constexpr std::string_view DISK_WEB_ORIGIN = "https://disk.yandex.ru";
inline constexpr std::size_t MAX_LIST_PAGES = 100;
inline constexpr std::chrono::seconds ALBUM_TTL{600};

struct AlbumContents {
    std::vector<kavelon_domain::RemoteEntry> entries;  // album order, one per path
    std::unordered_map<std::string, std::string> originals;  // path text → signed address
    std::unordered_map<std::string, std::string> previews;

    [[nodiscard]] std::optional<std::string> url(std::string_view path, bool preview) const;
};

using SharedAlbum = std::shared_ptr<const AlbumContents>;

// The members of one resource object that the reader uses, read straight
// from the answer's text; a member of another type than wanted is absent,
// and of a key given twice the last counts.
struct AlbumMeta {
    std::optional<std::string> mimetype;
    std::optional<std::uint64_t> size;
    std::optional<std::string> original;
    std::optional<std::string> xxxl_preview;
    std::optional<std::string> l_preview;
};

struct AlbumResource {
    std::optional<std::string> id;             // "id" (see id_string)
    std::optional<std::string> album_item_id;  // "albumItemId"
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> mime_type;
    std::optional<std::uint64_t> size;  // a non-negative integer
    std::optional<std::int64_t> created;
    std::optional<std::int64_t> modified;
    AlbumMeta meta;
    // Read on every resource; only the album's root has them.
    std::optional<std::string> hash;
    bool completed = false;             // true only for the boolean true
    std::vector<std::string> children;  // the ids of a "children" array
};

struct AlbumPrefetch {
    std::string sk;
    std::string hash;
    std::vector<std::string> ids;
    std::optional<std::string> last_item_id;
    std::unordered_map<std::string, AlbumResource> resources;
    bool completed = false;
};

// One answer of the list endpoint; keys it does not use are skipped.
struct AlbumPage {
    bool wrong_sk = false;  // "wrongSk" is true
    std::optional<std::string> new_sk;
    bool refused = false;  // "error" is true
    std::optional<std::vector<AlbumResource>> resources;  // when an array
    std::optional<bool> completed;                         // when a boolean
};

struct AlbumSession : AlbumPrefetch {
    std::string page_url;
    std::string cookies;

    static std::expected<AlbumSession, ShareAccessError> open(const kavelon_http::HttpTransport& transport,
                                                              const kavelon_domain::ShareLink& link);
    std::expected<AlbumContents, ShareAccessError> load(const kavelon_http::HttpTransport& transport) &&;
    std::expected<AlbumPage, ShareAccessError> fetch_page(const kavelon_http::HttpTransport& transport);
    AlbumContents into_contents() &&;
};

std::expected<AlbumContents, ShareAccessError> fetch_album(const kavelon_http::HttpTransport& transport,
                                                           const kavelon_domain::ShareLink& link);

ShareAccessError page_error(std::uint16_t status);
std::string collect_cookies(const kavelon_http::Headers& headers);
std::optional<std::string_view> extract_prefetch(std::string_view page);
std::optional<AlbumPrefetch> parse_prefetch(std::string_view state);
// A list answer read whole, or the JSON reader's description of its fault.
std::expected<AlbumPage, std::string> read_page(std::string_view body);

// Each reads one value of any kind from `reader`. A resource that is not an
// object has no members.
AlbumResource read_resource(kavelon_base::JsonReader& reader);
// A string as it is, an unsigned integer in decimal; otherwise absent.
std::optional<std::string> id_string(kavelon_base::JsonReader& reader);
// An integer as Unix seconds, or an RFC 3339 string; otherwise absent.
std::optional<std::int64_t> resource_timestamp(kavelon_base::JsonReader& reader);
// The list request's body: the form-encoded compact {"hash","lastItemId","sk"}.
std::string list_body(const AlbumSession& session);

enum class FileKind : std::uint8_t { Preview, Original };
std::string_view kind_word(FileKind kind);
// "share: <kind> «<path token>» — <detail>": names the file by token only.
std::string file_record(std::string_view kind, std::string_view path, std::string_view detail);
std::string_view failure_reason(std::uint16_t status);
// "512 Б", "2 КБ", "1.5 МБ".
std::string size_text(std::uint64_t bytes);

struct DownloadFailure {
    ShareAccessError error;
    std::uint16_t status = 0;  // 0: no answer
};

// One file from `url` (sent without the token), logged under `log_target`
// by its kind: a preview at debug level, an original with its timing.
std::expected<kavelon_domain::SourceBytes, DownloadFailure> download_file(const kavelon_http::HttpTransport& transport,
                                                                         const std::string& url,
                                                                         const kavelon_domain::RemotePath& path,
                                                                         FileKind kind, std::string_view log_target);

class AlbumClock {
public:
    virtual ~AlbumClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SystemAlbumClock final : public AlbumClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Albums by the link's interface key. The lock is held only inside each
// call; a cached album is one shared immutable value, never copied.
class CachedAlbums {
public:
    explicit CachedAlbums(std::shared_ptr<const AlbumClock> clock) : clock_(std::move(clock)) {}

    SharedAlbum get(const kavelon_domain::ShareLink& link);
    void put(const kavelon_domain::ShareLink& link, SharedAlbum contents);
    void remove(const kavelon_domain::ShareLink& link);

private:
    struct CachedAlbum {
        SharedAlbum contents;
        std::chrono::steady_clock::time_point stored_at;
    };
    bool expired(const CachedAlbum& entry, std::chrono::steady_clock::time_point now) const;

    std::shared_ptr<const AlbumClock> clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, CachedAlbum> cached_;
};

// The cached album, else a fresh read stored in the cache.
std::expected<SharedAlbum, ShareAccessError> cached_or_fetched(const kavelon_http::HttpTransport& transport,
                                                               CachedAlbums& albums,
                                                               const kavelon_domain::ShareLink& link);

// One album file; none when the album lists no address of that kind for the
// path. An expired signature (401, 403) reads the album again, once.
std::expected<std::optional<kavelon_domain::SourceBytes>, ShareAccessError> download_album_file(
    const kavelon_http::HttpTransport& transport, CachedAlbums& albums, const kavelon_domain::ShareLink& link,
    const kavelon_domain::RemotePath& path, FileKind kind);

}  // namespace kavelon_desktop::album_link
