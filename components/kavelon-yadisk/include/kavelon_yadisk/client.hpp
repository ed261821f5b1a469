#pragma once
// The Disk clients: `YandexDisk` for the signed-in user, `PublicDisk` for a
// shared folder link. Both send every request through `send_retried`, so
// GET, PUT and DELETE are repeated on transient failures and a POST is sent
// once. Every call blocks on the calling thread, retries and long-operation
// polls included; the futures they return are already fulfilled.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/photo_repository.hpp"
#include "kavelon_domain/share_link.hpp"

namespace kavelon_yadisk {

using kavelon_domain::PageRequest;
using kavelon_domain::RemotePage;
using kavelon_domain::RemotePath;
using kavelon_domain::RepositoryError;
using kavelon_domain::RepositoryResult;
using kavelon_domain::TrashedResource;
using kavelon_domain::UploadTarget;
using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_http::HttpTransport;
using kavelon_http::RetryPolicy;
using kavelon_http::Sleeper;

template <class T>
using RepositoryOutcome = std::expected<T, RepositoryError>;

// How long a long Disk operation is awaited.
struct PollPolicy {
    kavelon_http::RetryDuration interval = std::chrono::milliseconds(500);  // zero: no wait at all
    std::uint32_t max_polls = 120;
};

// Waits by sleeping the calling thread.
class RuntimeSleeper final : public Sleeper {
public:
    void sleep(kavelon_http::RetryDuration duration) const override;
};

// One request under the policy (a single attempt for a POST). Each attempt
// sends an identical copy. A transport failure is Network; a retryable
// status the last attempt still got is mapped with `api::map_error`; any
// other answer is returned as it is.
RepositoryOutcome<HttpResponse> send_retried(const HttpTransport& transport, const Sleeper& sleeper,
                                             RetryPolicy policy, const HttpRequest& request);

class YandexDisk final : public kavelon_domain::PhotoRepository {
public:
    // The token goes into every request and nowhere else.
    YandexDisk(std::string access_token, std::shared_ptr<const HttpTransport> transport,
               std::shared_ptr<const Sleeper> sleeper, RetryPolicy retry = {}, PollPolicy poll = {});

    RepositoryResult<RemotePage> list_folder(const RemotePath& folder, PageRequest page) override;
    RepositoryResult<std::string> download_href(const RemotePath& file) override;
    // Each source into the folder under its own name; the first failure ends it.
    RepositoryResult<void> copy_to_folder(const std::vector<RemotePath>& sources, const RemotePath& folder,
                                          bool overwrite) override;
    RepositoryResult<void> create_folder(const RemotePath& folder) override;
    RepositoryResult<UploadTarget> upload_target(const RemotePath& file, bool overwrite) override;
    // The body to the file's upload link, replacing a file there. The link's
    // host gets none of our credentials. A known `length` goes out as the
    // Content-Length; without one the body is sent chunked.
    RepositoryResult<void> upload(const RemotePath& file, kavelon_http::ByteStream body,
                                  std::optional<std::uint64_t> length);
    RepositoryResult<void> move_to_trash(const RemotePath& path) override;
    // In order; the first failure ends it and what went before stays.
    RepositoryResult<void> move_to_trash(std::span<const RemotePath> paths);

    RepositoryResult<RemotePage> list_stream(PageRequest page);
    RepositoryResult<std::vector<TrashedResource>> list_trash(PageRequest page);
    // The trashed path as the trash listing gives it.
    RepositoryResult<void> restore_from_trash(const RemotePath& trashed, bool overwrite);
    RepositoryResult<bool> exists(const RemotePath& path);
    // One server-side copy to exactly `to`; a POST, sent once.
    RepositoryResult<void> copy(const RemotePath& from, const RemotePath& to, bool overwrite);

    // Request steps of the operations.
    RepositoryOutcome<HttpResponse> send(HttpMethod method, const std::string& url) const;
    RepositoryOutcome<HttpResponse> send_ok(HttpMethod method, const std::string& url) const;
    // After a 2xx answer: done, or the background operation it started
    // awaited to its end.
    RepositoryOutcome<void> resolve_operation(const HttpResponse& response) const;
    RepositoryOutcome<void> poll_operation(const std::string& address) const;

private:
    RepositoryOutcome<void> create_folder_now(const RemotePath& folder) const;
    RepositoryOutcome<void> move_to_trash_now(std::span<const RemotePath> paths) const;
    RepositoryOutcome<void> copy_now(const RemotePath& from, const RemotePath& to, bool overwrite) const;
    RepositoryOutcome<void> copy_to_folder_now(const std::vector<RemotePath>& sources, const RemotePath& folder,
                                               bool overwrite) const;

    std::string authorization_;
    std::shared_ptr<const HttpTransport> transport_;
    std::shared_ptr<const Sleeper> sleeper_;
    RetryPolicy retry_;
    PollPolicy poll_;
};

// A public folder link, read without any sign-in; its writes are refused
// without a request.
class PublicDisk final : public kavelon_domain::PhotoRepository {
public:
    PublicDisk(kavelon_domain::ShareLink link, std::shared_ptr<const HttpTransport> transport,
               std::shared_ptr<const Sleeper> sleeper, RetryPolicy retry = {});

    RepositoryResult<RemotePage> list_folder(const RemotePath& folder, PageRequest page) override;
    RepositoryResult<std::string> download_href(const RemotePath& file) override;
    RepositoryResult<void> copy_to_folder(const std::vector<RemotePath>& sources, const RemotePath& folder,
                                          bool overwrite) override;
    RepositoryResult<void> create_folder(const RemotePath& folder) override;
    RepositoryResult<UploadTarget> upload_target(const RemotePath& file, bool overwrite) override;
    RepositoryResult<void> move_to_trash(const RemotePath& path) override;

    RepositoryOutcome<HttpResponse> send_ok(HttpMethod method, const std::string& url) const;

private:
    kavelon_domain::ShareLink link_;
    std::shared_ptr<const HttpTransport> transport_;
    std::shared_ptr<const Sleeper> sleeper_;
    RetryPolicy retry_;
};

}  // namespace kavelon_yadisk
