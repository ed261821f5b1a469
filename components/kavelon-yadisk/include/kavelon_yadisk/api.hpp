#pragma once
// What the program knows of the Disk REST interface: the address of every
// request, the paths and links read back from answers, and the strict
// readers of the JSON answers. Pure: no network, no state.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/photo_repository.hpp"
#include "kavelon_domain/remote.hpp"

namespace kavelon_yadisk::api {

using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryError;
using kavelon_domain::TrashedResource;
using kavelon_domain::UploadTarget;

inline constexpr std::string_view kApiHost = "cloud-api.yandex.net";
inline constexpr std::string_view kBaseUrl = "https://cloud-api.yandex.net/v1";

using QueryPair = std::pair<std::string_view, std::string_view>;

// Form-encoding of one key or value: ASCII letters, digits and "*-._" stay,
// a space is "+", every other byte "%XX" in upper case.
void append_form_encoded(std::string& out, std::string_view text);

// Base address, "/disk/", the segment and "/" + sub when sub is not empty.
std::string endpoint(std::string_view segment, std::string_view sub);
// The resources address with the pairs in the given order.
std::string resources_url(std::initializer_list<QueryPair> pairs);

std::string list_folder_url(const RemotePath& path, std::uint64_t offset, std::uint64_t limit);
std::string list_stream_url(std::uint64_t offset, std::uint64_t limit);
std::string trash_list_url(std::uint64_t offset, std::uint64_t limit);
// The trashed path goes out as given, without a prefix.
std::string trash_restore_url(std::string_view trashed_path, bool overwrite);
std::string trash_url(const RemotePath& path);
std::string download_url(const RemotePath& path);
std::string upload_url(const RemotePath& path, bool overwrite);
std::string copy_url(const RemotePath& from, const RemotePath& to, bool overwrite);
std::string public_list_url(std::string_view public_key, const RemotePath& path, std::uint64_t offset,
                            std::uint64_t limit);
std::string public_download_url(std::string_view public_key, const RemotePath& path);

// "disk:" + path, the form of the user's Disk paths in a query.
std::string disk_path(const RemotePath& path);

// A path from an answer: one leading "disk:" removed, then validated.
std::expected<RemotePath, RepositoryError> to_remote_path(std::string_view text);
std::expected<RemotePath, RepositoryError> join_path(const RemotePath& folder, std::string_view name);

// A file link from an answer: https on any host, no user information, no
// port but 443, no fragment. Returned exactly as given.
std::expected<std::string, RepositoryError> checked_link(std::string_view href);
// A long-operation link: https on the API host under "/v1/disk/operations/".
// Returned in normalised form.
std::expected<std::string, RepositoryError> operation_url(std::string_view link);

// One listed resource as the service writes it; dates still as text.
struct ApiEntry {
    std::string name;
    std::string path;
    std::string type{"file"};
    std::optional<std::string> mime_type;
    std::uint64_t size = 0;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    std::optional<std::string> md5;
};

struct TrashedApiEntry {
    std::string name;
    std::string path;
    std::string type{"file"};
    std::optional<std::string> origin_path;
    std::uint64_t size = 0;
    std::optional<std::string> deleted;
};

std::expected<kavelon_domain::RemoteEntry, RepositoryError> convert_entry(ApiEntry entry);
std::expected<TrashedResource, RepositoryError> convert_trashed(TrashedApiEntry entry);

// Seconds since the epoch of an RFC 3339 date and time, the offset applied
// and any fraction dropped; nothing for a text that is not one.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

enum class OperationStatus : std::uint8_t { InProgress, Success, Failed };

inline constexpr std::string_view default_kind() { return "file"; }

// Readers of the answers. A page or list is all or nothing.
std::expected<RemotePage, RepositoryError> parse_page(std::string_view body, std::uint64_t offset,
                                                      std::uint64_t limit);
std::expected<RemotePage, RepositoryError> parse_files_page(std::string_view body, std::uint64_t offset,
                                                            std::uint64_t limit);
std::expected<std::vector<TrashedResource>, RepositoryError> parse_trash_page(std::string_view body);
std::expected<std::string, RepositoryError> parse_href(std::string_view body);
std::expected<UploadTarget, RepositoryError> parse_upload_link(std::string_view body);
std::expected<OperationStatus, RepositoryError> parse_operation_status(std::string_view body);

// The body of a 202 that names its operation only there: a link object
// whose "href" passes `operation_url`.
std::expected<std::string, RepositoryError> parse_operation_link(std::string_view body);
// The "type" of one resource's answer ("file" when absent).
std::expected<kavelon_domain::ResourceKind, RepositoryError> parse_resource_kind(std::string_view body);

// An unsuccessful answer as the user reads it: Unauthorized for 401 and
// 403, otherwise Api with the service's message or the body's text.
RepositoryError map_error(std::uint16_t status, std::string_view body);

}  // namespace kavelon_yadisk::api
