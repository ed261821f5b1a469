/*
 * Reads a shared album as a web browser would and turns it into a file list with download
 * addresses. AlbumSession::open fetches the album page, keeps its cookies and parses the JSON
 * embedded in it, which holds the first frames. load() then asks for further list pages until the
 * service says the list is complete, and into_contents() builds the entries and address maps. The
 * session key, the cookies and the last item id live in the session and go into each list request,
 * so the pages have to be read one after another. An album that can't be read to its end gives an
 * error, not a partial list.
 */
#include <kavelon_http/media.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

#include "kavelon_base/utf8.hpp"
#include "kavelon_desktop/share_source/album_link.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_yadisk/api.hpp"

namespace kavelon_desktop::album_link {

namespace {

using nlohmann::json;

constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    "Safari/537.36";
constexpr std::string_view NO_PREFETCH =
    "Яндекс не вернул список кадров альбома: страница изменилась, откройте ссылку в браузере и проверьте, что "
    "альбом доступен";
constexpr std::string_view BAD_PREFETCH = "не удалось разобрать список кадров альбома: Яндекс изменил формат страницы";
constexpr std::string_view NO_RESOURCES =
    "Яндекс вернул страницу альбома без списка кадров: страница изменилась, откройте ссылку в браузере";
constexpr std::string_view NO_COMPLETED =
    "Яндекс не подтвердил, что список кадров альбома закончен: страница изменилась, откройте ссылку в браузере";
constexpr std::string_view NO_NEW_FRAMES =
    "альбом не дочитан: Яндекс вернул страницу без новых кадров, попробуйте открыть ссылку в браузере";
constexpr std::string_view WRONG_SK = "Яндекс не принял сессию альбома: откройте ссылку в браузере и попробуйте снова";
constexpr std::string_view REFUSED = "Яндекс отказал в чтении альбома: попробуйте открыть ссылку в браузере";

// An error with both flags clear: neither "gone" nor "too many requests", the two cases page_error
// marks.
ShareAccessError plain(std::string message) { return {std::move(message), false, false}; }

bool ok_status(std::uint16_t status) { return status >= 200 && status <= 299; }

// Invalid sequences become U+FFFD, as a browser would show them.
std::string text_of(const kavelon_http::Bytes& body) {
    return kavelon_base::utf8_lossy(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace

// Looks only at the wanted kind: a file without a preview gives nothing here, not the address of
// its original.
std::optional<std::string> AlbumContents::url(std::string_view path, bool preview) const {
    const auto& urls = preview ? previews : originals;
    auto it = urls.find(std::string(path));
    if (it == urls.end()) return std::nullopt;
    return it->second;
}

// Maps a failed status to an error for both the album page and the list requests. 404 and 410 set
// the first flag, 429 the second; redirects get a hint that the album may need a sign-in.
ShareAccessError page_error(std::uint16_t status) {
    if (status == 404 || status == 410) return {fmt::format("альбом не найден ({})", status), true, false};
    if (status == 429) return {"Яндекс временно ограничил запросы: попробуйте позже", false, true};
    if (status >= 301 && status <= 399) {
        return plain(fmt::format("Яндекс перенаправил запрос ({}): откройте ссылку в браузере и проверьте, что альбом "
                                 "доступен без входа",
                                 status));
    }
    return plain(fmt::format("Яндекс не открыл страницу альбома ({})", status));
}

// Builds a Cookie header from the Set-Cookie headers, keeping only the name and value of each:
// "sid=1; Path=/" and "lang=ru; Secure" give "sid=1; lang=ru". Expiry, domain and path are
// ignored, and a header with nothing before its first semicolon is skipped.
std::string collect_cookies(const kavelon_http::Headers& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        // Header names are case-insensitive, so letters are folded to lower case. The length is
        // checked first because std::equal reads as many characters from the literal as the name
        // has.
        if (name.size() != 10 || !std::equal(name.begin(), name.end(), std::string_view("set-cookie").begin(),
                                             [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; })) {
            continue;
        }
        std::string_view pair = std::string_view(value).substr(0, value.find(';'));
        const auto first = pair.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) continue;
        pair = pair.substr(first, pair.find_last_not_of(" \t\r\n") - first + 1);
        if (!out.empty()) out += "; ";
        out += pair;
    }
    return out;
}

// Finds the marker, the end of the tag it stands in and the closing script tag after that, without
// parsing the HTML. The result is a view into `page`, which must outlive it.
std::optional<std::string_view> extract_prefetch(std::string_view page) {
    const auto mark = page.find("store-prefetch");
    if (mark == std::string_view::npos) return std::nullopt;
    const auto open = page.find('>', mark);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = page.find("</script>", open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // Leaves out both delimiters: with `open` at 40 and `close` at 50, the 9 characters from 41 to
    // 49 remain.
    return page.substr(open + 1, close - open - 1);
}

// The whole JSON text is form-encoded as one piece, not as name and value pairs. Without a last
// item id an explicit null is sent.
std::string list_body(const AlbumSession& session) {
    const json body = {{"hash", session.hash},
                       {"lastItemId", session.last_item_id ? json(*session.last_item_id) : json(nullptr)},
                       {"sk", session.sk}};
    std::string out;
    // The object's members come out sorted, which is the order wanted.
    kavelon_yadisk::api::append_form_encoded(out, body.dump());
    return out;
}

// Does the first request and leaves a session ready for load(). A page without the embedded JSON
// and one whose JSON can't be used give different messages.
std::expected<AlbumSession, ShareAccessError> AlbumSession::open(const kavelon_http::HttpTransport& transport,
                                                                 const kavelon_domain::ShareLink& link) {
    const std::string page_url = fmt::format("{}/a/{}", DISK_WEB_ORIGIN, link.key);
    auto request = kavelon_http::HttpRequest(kavelon_http::HttpMethod::Get, page_url)
                       .header("User-Agent", std::string(USER_AGENT))
                       .header("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")
                       .header("Accept-Language", "ru-RU,ru;q=0.9,en;q=0.8");
    auto response = transport.send(std::move(request));
    if (!response) return std::unexpected(plain("не удалось открыть альбом: " + response.error().message));
    if (!ok_status(response->status)) return std::unexpected(page_error(response->status));
    const std::string page = text_of(response->body);
    auto state = extract_prefetch(page);
    if (!state) return std::unexpected(plain(std::string(NO_PREFETCH)));
    auto prefetch = parse_prefetch(*state);
    if (!prefetch) return std::unexpected(plain(std::string(BAD_PREFETCH)));
    AlbumSession session;
    // Fills only the base part of the session; the page address and cookies are set right after,
    // as fetch_page sends both.
    static_cast<AlbumPrefetch&>(session) = std::move(*prefetch);
    session.page_url = page_url;
    session.cookies = collect_cookies(response->headers);
    return session;
}

// Requests the page after last_item_id with the current session key. It sends twice at most: if
// the service rejects the key and supplies a new one, the request is repeated with it.
std::expected<AlbumPage, ShareAccessError> AlbumSession::fetch_page(const kavelon_http::HttpTransport& transport) {
    for (int send = 0;; ++send) {
        // Built anew on each pass, because the key in it may have just been replaced.
        const std::string body = list_body(*this);
        auto request =
            kavelon_http::HttpRequest(kavelon_http::HttpMethod::Post,
                                      fmt::format("{}/public/api/fetch-album-list", DISK_WEB_ORIGIN))
                .header("User-Agent", std::string(USER_AGENT))
                .header("Accept", "application/json, text/plain, */*")
                .header("Content-Type", "text/plain")
                .header("X-Requested-With", "XMLHttpRequest")
                .header("X-Retpath-Y", page_url)
                .header("Origin", std::string(DISK_WEB_ORIGIN))
                .header("Referer", page_url)
                .header("Cookie", cookies);
        request.body = kavelon_http::Bytes(body.begin(), body.end());
        auto response = transport.send(std::move(request));
        if (!response) return std::unexpected(plain("не удалось дочитать альбом: " + response.error().message));
        if (!ok_status(response->status)) return std::unexpected(page_error(response->status));
        auto page = read_page(response->text());
        if (!page) return std::unexpected(plain("не удалось разобрать ответ альбома: " + page.error()));
        if (page->wrong_sk) {
            // The new key stays in the session, so later pages start with it and don't repeat the
            // exchange.
            if (page->new_sk) sk = *page->new_sk;
            // Without a new key a repeat would be refused again, and a second rejection ends the
            // attempt.
            if (!page->new_sk || send > 0) return std::unexpected(plain(std::string(WRONG_SK)));
            continue;
        }
        if (page->refused) return std::unexpected(plain(std::string(REFUSED)));
        return std::move(*page);
    }
}

// Consumes the session. Each page adds its new frames at the end of `ids`, which keeps the album's
// order. With a and b known, a page of b and c adds only c and counts one fresh frame.
std::expected<AlbumContents, ShareAccessError> AlbumSession::load(const kavelon_http::HttpTransport& transport) && {
    std::unordered_set<std::string> seen(ids.begin(), ids.end());
    for (std::size_t pages = 0; !completed; ) {
        // Checked before the request, so MAX_LIST_PAGES pages are read and one more is refused.
        // This bounds a list that never reports its end.
        if (pages == MAX_LIST_PAGES) {
            return std::unexpected(plain(fmt::format("альбом не дочитан: Яндекс не подтвердил конец списка за {} "
                                                     "страниц, попробуйте открыть ссылку в браузере",
                                                     MAX_LIST_PAGES)));
        }
        ++pages;
        auto page = fetch_page(transport);
        if (!page) return std::unexpected(std::move(page.error()));
        if (!page->resources) return std::unexpected(plain(std::string(NO_RESOURCES)));
        // A missing `completed` is an error: taking it for the end would pass off a cut list as
        // the whole album.
        if (!page->completed) return std::unexpected(plain(std::string(NO_COMPLETED)));
        std::size_t fresh = 0;
        for (AlbumResource& item : *page->resources) {
            // Moves on for repeated items and items without an id too, as the position in the list
            // advances past them all the same.
            if (item.album_item_id) last_item_id = item.album_item_id;
            if (!item.id || !seen.insert(*item.id).second) continue;
            std::string id = std::move(*item.id);
            ids.push_back(id);
            resources.insert_or_assign(std::move(id), std::move(item));
            ++fresh;
        }
        completed = *page->completed;
        // No new frames and no end means that further requests could go round in circles. An empty
        // last page is fine, since `completed` is then true.
        if (fresh == 0 && !completed) return std::unexpected(plain(std::string(NO_NEW_FRAMES)));
    }
    return std::move(*this).into_contents();
}

// Follows `ids`, so the entries keep the album's order whatever the order of the map. It moves
// addresses out of the resources, which is why it takes the session as an rvalue.
AlbumContents AlbumSession::into_contents() && {
    AlbumContents out;
    out.entries.reserve(ids.size());
    std::unordered_set<std::string> paths;
    for (const std::string& id : ids) {
        auto found = resources.find(id);
        if (found == resources.end()) continue;
        AlbumResource& resource = found->second;
        // A resource without a type is taken for a file; one with another type, or without a name,
        // is left out.
        if ((resource.type && *resource.type != "file") || !resource.name) continue;
        // Without a path the file is placed in the root under its name: "1.jpg" becomes "/1.jpg".
        auto path = kavelon_domain::RemotePath::parse(resource.path ? *resource.path : "/" + *resource.name);
        // The path is the key of both address maps, so it must be unique: of two resources with
        // the same path the first stays and the second is dropped.
        if (!path || !paths.insert(path->text()).second) continue;
        AlbumMeta& meta = resource.meta;
        kavelon_domain::RemoteEntry entry;
        entry.path = *path;
        entry.name = *resource.name;
        entry.kind = kavelon_domain::ResourceKind::File;
        entry.mime_type = meta.mimetype ? meta.mimetype : resource.mime_type;
        // The size in `meta` goes before the resource's own; 0 stands for unknown as well as for
        // an empty file.
        entry.size = meta.size.value_or(resource.size.value_or(0));
        if (resource.created) entry.created = kavelon_domain::Timestamp(*resource.created);
        if (resource.modified) entry.modified = kavelon_domain::Timestamp(*resource.modified);
        if (meta.original) out.originals.emplace(path->text(), std::move(*meta.original));
        // Takes the xxxl preview and falls back to the l one. With neither, or without an
        // original, the file is still listed, but url() gives nothing for that kind.
        if (auto& preview = meta.xxxl_preview ? meta.xxxl_preview : meta.l_preview) {
            out.previews.emplace(path->text(), std::move(*preview));
        }
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// Reads the album from the network on every call; keeping the result is left to the caller.
std::expected<AlbumContents, ShareAccessError> fetch_album(const kavelon_http::HttpTransport& transport,
                                                           const kavelon_domain::ShareLink& link) {
    auto session = AlbumSession::open(transport, link);
    if (!session) return std::unexpected(std::move(session.error()));
    return std::move(*session).load(transport);
}

// The record carries the path's token from path_token, not the path itself, so use this for log
// lines about files.
std::string file_record(std::string_view kind, std::string_view path, std::string_view detail) {
    return fmt::format("share: {} «{}» — {}", kind, kavelon_domain::photo_key::path_token(path), detail);
}

}  // namespace kavelon_desktop::album_link
