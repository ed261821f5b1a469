/*
 * Lends each call a curl multi handle and keeps returned ones, with their open connections, for
 * later calls to the same origin. take() removes a matching handle from idle_ or makes a new one;
 * give_back() appends it and may push out the oldest. The mutex guards only the list: handles are
 * created and closed outside it, so a slow close blocks no other call.
 */
#include "connection_pool.hpp"

#include <iterator>
#include <memory>

namespace kavelon_http::detail {

CURLM* ConnectionPool::take(std::string_view origin) {
    {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
            if (it->origin != origin) continue;
            CURLM* multi = it->multi;
            // base() of a reverse iterator points one past its element, so the next one's base()
            // is the element itself.
            idle_.erase(std::next(it).base());
            return multi;
        }
    }
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, CONNECTIONS_PER_HANDLE);
    return multi;
}

void ConnectionPool::give_back(CURLM* multi, std::string origin) {
    CURLM* closed = nullptr;
    {
        std::lock_guard lock(mutex_);
        idle_.push_back({multi, std::move(origin)});
        if (idle_.size() > IDLE_HANDLES) {
            closed = idle_.front().multi;
            idle_.erase(idle_.begin());
        }
    }
    if (closed != nullptr) curl_multi_cleanup(closed);
}

void ConnectionPool::clear() {
    std::vector<Idle> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
    }
    for (const Idle& idle : closing) curl_multi_cleanup(idle.multi);
}

std::string origin_of(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string origin;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        // An https address without a port yields 443 here, so it shares an origin with one that
        // spells the port out.
        const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        if (curl_url_get(parsed.get(), part, &text, flags) != CURLUE_OK) return {};
        origin += part == CURLUPART_SCHEME ? "" : (part == CURLUPART_HOST ? "://" : ":");
        origin += text;
        curl_free(text);
    }
    return origin;
}

}  // namespace kavelon_http::detail
