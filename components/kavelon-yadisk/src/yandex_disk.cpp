/*
 * Carries out file operations on a user's disk through the authorized HTTP API. Public methods
 * finish their work, waiting included, before they return, and wrap the outcome in a ready future.
 * Requests go through send or send_ok to send_retried, and the body then goes to an api parser;
 * the upload of a file's content is the exception and uses the transport directly. Deleting,
 * copying and restoring may be finished by the service in the background, so their answers go
 * through resolve_operation, which polls until the operation ends.
 */
#include "ready.hpp"
#include "kavelon_yadisk/api.hpp"
#include "kavelon_yadisk/client.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_yadisk {
namespace {

template <class T>
RepositoryResult<T> done(RepositoryOutcome<T> outcome) {
    return ready(std::move(outcome));
}

// Runs the parser only on a response that arrived; an earlier error is passed on unchanged. It
// does not look at the status, so the response should come from send_ok.
template <class T, class Read>
RepositoryOutcome<T> read_ok(RepositoryOutcome<HttpResponse> response, Read&& read) {
    if (!response) return std::unexpected(std::move(response.error()));
    return read(response->text());
}

std::string resource_url(const RemotePath& path) { return api::resources_url({{"path", api::disk_path(path)}}); }

}  // namespace

YandexDisk::YandexDisk(std::string access_token, std::shared_ptr<const HttpTransport> transport,
                       std::shared_ptr<const Sleeper> sleeper, RetryPolicy retry, PollPolicy poll)
    : authorization_("OAuth " + access_token),
      transport_(std::move(transport)),
      sleeper_(std::move(sleeper)),
      retry_(retry),
      poll_(poll) {}

// Leaves the status to the caller, which exists and create_folder_now need to tell 404 and 409
// from other failures.
RepositoryOutcome<HttpResponse> YandexDisk::send(HttpMethod method, const std::string& url) const {
    HttpRequest request(method, url);
    request.header("Authorization", authorization_)
        .header("Accept", "application/json")
        .header("Content-Type", "application/json");
    return send_retried(*transport_, *sleeper_, retry_, request);
}

// For callers to whom an unsuccessful status is simply an error: it is mapped here, and what they
// get back is a response whose body can be parsed.
RepositoryOutcome<HttpResponse> YandexDisk::send_ok(HttpMethod method, const std::string& url) const {
    auto response = send(method, url);
    if (!response || response->is_success()) return response;
    return std::unexpected(api::map_error(response->status, response->text()));
}

// Decides whether an accepted request is already done. Without a monitor address and with a status
// other than 202 there is nothing to wait for. Otherwise the address is checked before use,
// because polling sends the access token to it.
RepositoryOutcome<void> YandexDisk::resolve_operation(const HttpResponse& response) const {
    std::expected<std::string, RepositoryError> address;
    // The monitor address wins over the body, whatever the status is.
    if (const auto monitor = response.monitor_url()) {
        address = api::operation_url(*monitor);
    } else if (response.status == 202) {
        // The service names a background operation in the body as well;
        // taking a 202 for done would report an unfinished or failed
        // operation as success.
        address = api::parse_operation_link(response.text());
    } else {
        return {};
    }
    if (!address) return std::unexpected(std::move(address.error()));
    return poll_operation(*address);
}

// Asks for the status until it is success or failure, or until max_polls requests have been made.
// With max_polls at 3, three answers of "in progress" lead to the timeout error on the fourth
// pass; with 0 the error comes without a request. A failed status request ends the wait at once,
// as send_ok has already used up its retries.
RepositoryOutcome<void> YandexDisk::poll_operation(const std::string& address) const {
    for (std::uint32_t polls = 0;; ++polls) {
        if (polls >= poll_.max_polls) {
            return std::unexpected(RepositoryError::operation_failed(
                i18n::tr_format(i18n::keys::the_operation_took_too_long_address, {{"address", i18n::Arg::text(address)}})));
        }
        auto status = read_ok<api::OperationStatus>(send_ok(HttpMethod::Get, address), api::parse_operation_status);
        if (!status) return std::unexpected(std::move(status.error()));
        if (*status == api::OperationStatus::Success) return {};
        if (*status == api::OperationStatus::Failed) {
            return std::unexpected(RepositoryError::operation_failed(address));
        }
        // A zero interval skips the sleeper altogether and polls again straight away.
        if (poll_.interval != kavelon_http::RetryDuration::zero()) sleeper_->sleep(poll_.interval);
    }
}

RepositoryResult<RemotePage> YandexDisk::list_folder(const RemotePath& folder, PageRequest page) {
    // The lambda holds page by reference, which is fine because read_ok calls it before this
    // statement ends.
    return done(read_ok<RemotePage>(send_ok(HttpMethod::Get, api::list_folder_url(folder, page.offset, page.limit)),
                                    [&](std::string_view body) { return api::parse_page(body, page.offset, page.limit); }));
}

RepositoryResult<RemotePage> YandexDisk::list_stream(PageRequest page) {
    return done(read_ok<RemotePage>(send_ok(HttpMethod::Get, api::list_stream_url(page.offset, page.limit)),
                                    [&](std::string_view body) {
                                        return api::parse_files_page(body, page.offset, page.limit);
                                    }));
}

RepositoryResult<std::vector<TrashedResource>> YandexDisk::list_trash(PageRequest page) {
    return done(read_ok<std::vector<TrashedResource>>(
        send_ok(HttpMethod::Get, api::trash_list_url(page.offset, page.limit)), api::parse_trash_page));
}

RepositoryResult<std::string> YandexDisk::download_href(const RemotePath& file) {
    return done(read_ok<std::string>(send_ok(HttpMethod::Get, api::download_url(file)), api::parse_href));
}

RepositoryResult<UploadTarget> YandexDisk::upload_target(const RemotePath& file, bool overwrite) {
    return done(
        read_ok<UploadTarget>(send_ok(HttpMethod::Get, api::upload_url(file, overwrite)), api::parse_upload_link));
}

// Works in two steps: asks the API for an upload address, then streams the body to it. The second
// step goes out once, without send_retried, since the stream is moved into the transport and can't
// be replayed from here. The access token is not added to that request.
RepositoryResult<void> YandexDisk::upload(const RemotePath& file, kavelon_http::ByteStream body,
                                          std::optional<std::uint64_t> length) {
    // get() does not wait, because upload_target returns a future that is already filled. The true
    // asks for an existing file to be overwritten.
    auto target = upload_target(file, true).get();
    if (!target) return done<void>(std::unexpected(std::move(target.error())));
    HttpRequest request(target->method == kavelon_domain::UploadMethod::Post ? HttpMethod::Post : HttpMethod::Put,
                        target->href);
    // Without a known length no Content-Length is set here, and the framing is left to the
    // transport.
    if (length) request.header("Content-Length", std::to_string(*length));
    auto response = transport_->send_body_stream(std::move(request), std::move(body));
    if (!response) return done<void>(std::unexpected(RepositoryError::network(response.error().display_text())));
    if (response->is_success()) return done<void>({});
    return done<void>(std::unexpected(api::map_error(response->status, response->text())));
}

RepositoryResult<void> YandexDisk::create_folder(const RemotePath& folder) { return done(create_folder_now(folder)); }

// Treats a folder that already exists as success, so the call can be repeated. It uses send
// because it has to see the 409 itself.
RepositoryOutcome<void> YandexDisk::create_folder_now(const RemotePath& folder) const {
    auto response = send(HttpMethod::Put, resource_url(folder));
    if (!response) return std::unexpected(std::move(response.error()));
    if (response->is_success()) return {};
    // Kept from the first answer: if the probe fails or finds something else, the caller is told
    // why the creation was refused, not how the probe went.
    RepositoryError error = api::map_error(response->status, response->text());
    if (response->status != 409) return std::unexpected(std::move(error));
    // 409 also answers a missing parent or a file at that path: only a
    // folder that is there counts as made.
    auto probe = send(HttpMethod::Get, resource_url(folder));
    if (probe && probe->is_success() &&
        api::parse_resource_kind(probe->text()) == kavelon_domain::ResourceKind::Dir) {
        return {};
    }
    return std::unexpected(std::move(error));
}

// Only 404 means "no". Any other unsuccessful status is an error, so a refused login is not taken
// for a missing file.
RepositoryResult<bool> YandexDisk::exists(const RemotePath& path) {
    auto response = send(HttpMethod::Get, resource_url(path));
    if (!response) return done<bool>(std::unexpected(std::move(response.error())));
    if (response->is_success()) return done<bool>(true);
    if (response->status == 404) return done<bool>(false);
    return done<bool>(std::unexpected(api::map_error(response->status, response->text())));
}

RepositoryResult<void> YandexDisk::move_to_trash(const RemotePath& path) {
    // The span points at the caller's path, which is enough because the work is over before this
    // returns.
    return done(move_to_trash_now(std::span<const RemotePath>(&path, 1)));
}

RepositoryResult<void> YandexDisk::move_to_trash(std::span<const RemotePath> paths) {
    return done(move_to_trash_now(paths));
}

// Deletes one path at a time and waits for each operation before the next. The first failure stops
// the loop, and paths handled before it stay in the trash. An empty list succeeds without a
// request.
RepositoryOutcome<void> YandexDisk::move_to_trash_now(std::span<const RemotePath> paths) const {
    for (const RemotePath& path : paths) {
        auto response = send_ok(HttpMethod::Delete, api::trash_url(path));
        if (!response) return std::unexpected(std::move(response.error()));
        if (auto resolved = resolve_operation(*response); !resolved) return resolved;
    }
    return {};
}

RepositoryResult<void> YandexDisk::copy_to_folder(const std::vector<RemotePath>& sources, const RemotePath& folder,
                                                  bool overwrite) {
    return done(copy_to_folder_now(sources, folder, overwrite));
}

// Copies each source into the folder under its own last name, in order. It stops at the first
// failure and does not undo copies already made.
RepositoryOutcome<void> YandexDisk::copy_to_folder_now(const std::vector<RemotePath>& sources,
                                                       const RemotePath& folder, bool overwrite) const {
    for (const RemotePath& source : sources) {
        const std::string& text = source.text();
        // For "/P/a.jpg" the last slash is at 2, so the name starts at 3 and is "a.jpg".
        auto target = api::join_path(folder, std::string_view(text).substr(text.rfind('/') + 1));
        if (!target) return std::unexpected(std::move(target.error()));
        if (auto copied = copy_now(source, *target, overwrite); !copied) return copied;
    }
    return {};
}

RepositoryResult<void> YandexDisk::copy(const RemotePath& from, const RemotePath& to, bool overwrite) {
    return done(copy_now(from, to, overwrite));
}

// Returns success only when the copy has ended, not when the service has merely accepted it. POST
// is sent as the request that starts it.
RepositoryOutcome<void> YandexDisk::copy_now(const RemotePath& from, const RemotePath& to, bool overwrite) const {
    auto response = send_ok(HttpMethod::Post, api::copy_url(from, to, overwrite));
    if (!response) return std::unexpected(std::move(response.error()));
    return resolve_operation(*response);
}

RepositoryResult<void> YandexDisk::restore_from_trash(const RemotePath& trashed, bool overwrite) {
    // The path goes out as the plain text of trashed, with no "disk:" in front.
    auto response = send_ok(HttpMethod::Put, api::trash_restore_url(trashed.text(), overwrite));
    if (!response) return done<void>(std::unexpected(std::move(response.error())));
    return done(resolve_operation(*response));
}

}  // namespace kavelon_yadisk
