/*
 * Serves a publicly shared disk as a read-only repository. Listing and download links go out as
 * GET requests that carry the link's key in the URL and no authorization header, and the answer's
 * body is handed to the api parsers. The calls that would change or copy something send nothing
 * and return an unsupported error. Work is finished before a method returns, so its future is
 * already filled.
 */
#include "ready.hpp"
#include "kavelon_yadisk/api.hpp"
#include "kavelon_yadisk/client.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_yadisk {
namespace {

// T is only the type the caller would have received; the outcome holds an error in each case.
template <class T>
RepositoryResult<T> refused() {
    const std::string read_only(i18n::tr(i18n::keys::a_public_link_is_read_only));
    return ready<RepositoryOutcome<T>>(std::unexpected(RepositoryError::unsupported(read_only)));
}

}  // namespace

PublicDisk::PublicDisk(kavelon_domain::ShareLink link, std::shared_ptr<const HttpTransport> transport,
                       std::shared_ptr<const Sleeper> sleeper, RetryPolicy retry)
    : link_(std::move(link)), transport_(std::move(transport)), sleeper_(std::move(sleeper)), retry_(retry) {}

RepositoryOutcome<HttpResponse> PublicDisk::send_ok(HttpMethod method, const std::string& url) const {
    HttpRequest request(method, url);
    request.header("Accept", "application/json");
    auto response = send_retried(*transport_, *sleeper_, retry_, request);
    // A failure from send_retried and a successful response both pass through unchanged. What
    // remains is a response with an unsuccessful status, which the next line turns into an error,
    // so callers may parse the body without checking the status again.
    if (!response || response->is_success()) return response;
    return std::unexpected(api::map_error(response->status, response->text()));
}

RepositoryResult<RemotePage> PublicDisk::list_folder(const RemotePath& folder, PageRequest page) {
    auto response = send_ok(HttpMethod::Get, api::public_list_url(link_.api_key(), folder, page.offset, page.limit));
    if (!response) return ready<RepositoryOutcome<RemotePage>>(std::unexpected(std::move(response.error())));
    // The page's offset and limit are handed to the parser as well as to the URL, so the result
    // can say which slice was asked for.
    return ready(api::parse_page(response->text(), page.offset, page.limit));
}

RepositoryResult<std::string> PublicDisk::download_href(const RemotePath& file) {
    auto response = send_ok(HttpMethod::Get, api::public_download_url(link_.api_key(), file));
    if (!response) return ready<RepositoryOutcome<std::string>>(std::unexpected(std::move(response.error())));
    return ready(api::parse_href(response->text()));
}

RepositoryResult<void> PublicDisk::copy_to_folder(const std::vector<RemotePath>&, const RemotePath&, bool) {
    return refused<void>();
}
RepositoryResult<void> PublicDisk::create_folder(const RemotePath&) { return refused<void>(); }
RepositoryResult<UploadTarget> PublicDisk::upload_target(const RemotePath&, bool) { return refused<UploadTarget>(); }
RepositoryResult<void> PublicDisk::move_to_trash(const RemotePath&) { return refused<void>(); }

}  // namespace kavelon_yadisk
