/*
 * Runs one HTTP transfer on the calling thread and hands the answer back in steps. start() checks
 * the request, configures an easy handle and adds it to a multi handle from the pool; nothing is
 * sent until wait_head(), next_chunk() or drain() enters drive(), which runs curl until a given
 * condition holds. The callbacks fill the state those conditions read: on_header the head,
 * on_write pending_ or the sink, while on_read supplies the outgoing bytes. Call wait_head()
 * before reading status or headers, then pull the body with next_chunk() or pass the rest to
 * drain().
 */
#include "curl_call.hpp"

#include <kavelon_base/ascii.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kavelon_http::detail {

namespace {

// A chunk handed to the puller; the transfer pauses once this much is held.
constexpr std::size_t CHUNK_BYTES = 256 * 1024;

// Bytes above 127 match no range and are not in the list, so they are refused whatever the locale.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Line ends are cut at the back only, since curl passes header lines with theirs: " text/html\r\n"
// becomes "text/html".
std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool valid_header(std::string_view name, std::string_view value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) return false;
    // The length 3 is spelled out because a view built from the literal alone would stop at the
    // NUL and let that byte through.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::expected<std::unique_ptr<CurlCall>, TransportError> CurlCall::start(
    std::shared_ptr<NetworkTransport::Client> client, const TransportSettings& settings, HttpRequest request,
    std::chrono::milliseconds timeout, std::optional<ByteStream> upload, std::optional<std::uint64_t> declared) {
    std::string origin = origin_of(request.url);
    if (origin.empty()) return std::unexpected(builder_error());
    for (const auto& [name, value] : request.headers) {
        if (!valid_header(name, value)) return std::unexpected(builder_error());
    }

    std::unique_ptr<CurlCall> call(new CurlCall());
    call->client_ = std::move(client);
    call->request_ = std::move(request);
    call->upload_ = std::move(upload);
    call->declared_ = declared;
    call->easy_ = curl_easy_init();
    call->origin_ = std::move(origin);
    call->multi_ = call->client_->pool.take(call->origin_);
    // The call owns its handles from here on, so an early return leaves the cleanup, and giving
    // back the multi handle, to the destructor.
    if (call->easy_ == nullptr || call->multi_ == nullptr) return std::unexpected(sending_error());

    CURL* easy = call->easy_;
    const HttpRequest& req = call->request_;
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(USER_AGENT).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_SHARE, call->client_->share);
    // libcurl sends a request again when a kept connection turns out closed
    // before any answer: harmless only where repeating is, and impossible
    // for a body that was streamed out.
    if (!is_idempotent(req.method) || call->upload_) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(CHUNK_BYTES));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCall::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, call.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCall::on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, call.get());

    for (const auto& [name, value] : req.headers) {
        // The upload's length is set below, so curl writes the header itself.
        if (call->upload_ && kavelon_base::ascii_iequals(name, "content-length")) continue;
        // "Name;" is how curl is told to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        call->header_list_ = curl_slist_append(call->header_list_, line.c_str());
    }
    // A name with nothing after the colon removes the header: curl could otherwise announce a
    // larger body with "Expect: 100-continue" and wait for the go-ahead.
    call->header_list_ = curl_slist_append(call->header_list_, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, call->header_list_);

    const std::string method(wire_name(req.method));
    if (call->upload_) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlCall::on_read);
        curl_easy_setopt(easy, CURLOPT_READDATA, call.get());
        if (declared) curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*declared));
    } else if (req.body) {
        // curl keeps only a pointer to these bytes, so they must stay untouched in request_ while
        // the transfer runs. The explicit size lets a body contain NUL bytes, and "" stands in for
        // an empty body because a null pointer would make curl turn to the read callback.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body->empty() ? "" : reinterpret_cast<const char*>(req.body->data()));
    } else if (req.method == HttpMethod::Get) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // The options above imply PUT for an upload and POST for a buffered body; this replaces just
    // the verb, so the method asked for is the one sent.
    if (req.method != HttpMethod::Get || req.body || call->upload_) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (curl_multi_add_handle(call->multi_, easy) != CURLM_OK) return std::unexpected(sending_error());
    // Registered last, once multi_ is set: if the stop was already requested, the callback runs
    // right here.
    call->on_stop_.emplace(call->request_.stop, WakeMulti{call->multi_});
    return call;
}

// The order matters. With on_stop_ gone first, no late wake-up can reach a multi handle that is
// closed or already serves another call. The easy handle leaves the multi before either is closed
// or pooled, and the header list goes last because the easy handle points to it.
CurlCall::~CurlCall() {
    on_stop_.reset();  // waits for a wake-up running on another thread
    // A transfer removed before its end closes its connection; a finished
    // one leaves it open in the handle for the next call.
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr && multi_failed_) curl_multi_cleanup(multi_);
    if (multi_ != nullptr && !multi_failed_) client_->pool.give_back(multi_, std::move(origin_));
    curl_slist_free_all(header_list_);
}

// Runs the transfer until `ready` holds. done_ satisfies every condition passed in, so the end, a
// stop or a curl failure always leaves the loop. `ready` is tested again after the perform so that
// data which just arrived is not held up by the wait, which lasts at most 1000 ms and is cut short
// by WakeMulti.
void CurlCall::drive(bool (CurlCall::*ready)() const) {
    while (!(this->*ready)()) {
        if (request_.stop.stop_requested()) {
            done_ = true;
            result_ = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            multi_failed_ = true;
            done_ = true;
            result_ = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE) {
                done_ = true;
                result_ = message->data.result;
            }
        }
        if ((this->*ready)()) break;
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

TransportError CurlCall::failure() const {
    if (upload_failed_ || !head_done_) return sending_error();
    return decoding_error();
}

// Success needs only the head: if the transfer breaks right after it, this still succeeds and the
// error comes from next_chunk() or drain().
std::expected<void, TransportError> CurlCall::wait_head() {
    drive(&CurlCall::head_ready);
    if (!head_done_) return std::unexpected(failure());
    return {};
}

std::optional<std::uint64_t> CurlCall::content_length() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(length);
}

std::optional<StreamItem> CurlCall::next_chunk() {
    if (finished_stream_) return std::nullopt;
    if (pending_.empty() && paused_) {
        // Cleared before the call because curl may deliver the held-back bytes from inside
        // curl_easy_pause, and on_write may then set it again.
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    drive(&CurlCall::chunk_ready);
    // Held bytes go out before a failure is reported, so what arrived ahead of a break still
    // reaches the caller. The error follows on the next call, once, and after it only the end.
    if (!pending_.empty()) {
        Bytes chunk;
        chunk.reserve(CHUNK_BYTES + CURL_MAX_WRITE_SIZE);
        std::swap(chunk, pending_);
        return StreamItem(std::move(chunk));
    }
    finished_stream_ = true;
    if (result_ != CURLE_OK) return StreamItem(std::unexpected(failure()));
    return std::nullopt;
}

std::optional<TransportError> CurlCall::drain(const ByteSink& sink) {
    if (finished_stream_) return std::nullopt;
    finished_stream_ = true;
    if (!pending_.empty()) {
        Bytes held;
        std::swap(held, pending_);
        if (!sink(held)) return std::nullopt;
    }
    // Set before resuming, since bytes may arrive within curl_easy_pause and must reach the sink,
    // after those already held.
    sink_ = &sink;
    if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    drive(&CurlCall::finished);
    sink_ = nullptr;
    // A refusing sink makes curl end with a write error; that was the caller's choice, so it is
    // not returned as a failure.
    if (sink_stopped_) return std::nullopt;
    if (result_ != CURLE_OK) return failure();
    return std::nullopt;
}

size_t CurlCall::on_header(char* data, size_t size, size_t count, void* self) {
    auto& call = *static_cast<CurlCall*>(self);
    const std::string_view line(data, size * count);
    if (call.head_done_) return line.size();  // trailers
    if (line.starts_with("HTTP/")) {
        // A new head (after a 1xx answer) replaces what came before.
        call.arrived_.clear();
        // In "HTTP/1.1 200 OK" the number after the first space is read up to the next one, giving
        // 200.
        const auto space = line.find(' ');
        unsigned status = 0;
        if (space != std::string_view::npos) {
            const auto rest = line.substr(space + 1);
            std::from_chars(rest.data(), rest.data() + rest.size(), status);
        }
        call.status_ = static_cast<std::uint16_t>(status);
        return line.size();
    }
    if (line == "\r\n" || line == "\n") {
        // An interim answer such as 100 ends with a blank line too, but leaves head_done_ false,
        // so wait_head() keeps waiting for the final head.
        if (call.status_ >= 200) call.head_done_ = true;
        return line.size();
    }
    if ((line.front() == ' ' || line.front() == '\t') && !call.arrived_.empty()) {
        call.arrived_.back().second += " ";
        call.arrived_.back().second += trim_ows(line);
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    // Folded once, by collect_headers.
    call.arrived_.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
    return line.size();
}

size_t CurlCall::on_write(char* data, size_t size, size_t count, void* self) {
    auto& call = *static_cast<CurlCall*>(self);
    const std::size_t n = size * count;
    if (call.sink_ != nullptr) {
        if (call.sink_stopped_) return 0;
        if ((*call.sink_)(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) return n;
        call.sink_stopped_ = true;
        return 0;  // ends the transfer
    }
    // Tested before the insert, so pending_ can pass CHUNK_BYTES by one write. curl keeps the
    // bytes refused here and delivers them again after the resume.
    if (call.pending_.size() >= CHUNK_BYTES) {
        call.paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    call.pending_.insert(call.pending_.end(), data, data + n);
    return n;
}

size_t CurlCall::on_read(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlCall*>(self)->read_upload(data, size * count);
}

// Takes the next non-empty chunk into upload_chunk_; false at the end or on
// a failure (upload_failed_ tells which). Never takes bytes past a declared
// length, and checks that the stream ends right at it.
bool CurlCall::take_next_upload_chunk() {
    while (true) {
        auto item = upload_->next();
        if (!item) {
            upload_ended_ = true;
            if (declared_ && upload_taken_ != *declared_) upload_failed_ = true;
            return false;
        }
        if (!*item) {
            upload_failed_ = true;
            return false;
        }
        if ((*item)->empty()) continue;
        // upload_taken_ never exceeds the declared length, so the subtraction cannot wrap. With 10
        // declared and 6 taken, a chunk of 4 passes and one of 5 fails before any of its bytes go
        // out.
        if (declared_ && (*item)->size() > *declared_ - upload_taken_) {
            upload_failed_ = true;
            return false;
        }
        upload_chunk_ = std::move(**item);
        upload_offset_ = 0;
        upload_taken_ += upload_chunk_.size();
        if (declared_ && upload_taken_ == *declared_) {
            // Anything after the declared length is a lie: look before the
            // last bytes go out.
            while (auto extra = upload_->next()) {
                if (!*extra || !(*extra)->empty()) {
                    upload_failed_ = true;
                    return false;
                }
            }
            upload_ended_ = true;
        }
        return true;
    }
}

// Copies at most `room` bytes of the current chunk; upload_offset_ spreads a larger one over
// several calls. Returning 0 tells curl the body is complete, so a failure must return the abort
// code instead, or a cut-off upload could pass for a whole one.
size_t CurlCall::read_upload(char* data, size_t room) {
    if (upload_failed_) return CURL_READFUNC_ABORT;
    if (upload_offset_ == upload_chunk_.size()) {
        if (upload_ended_) {
            if (declared_ && upload_taken_ != *declared_) {
                upload_failed_ = true;
                return CURL_READFUNC_ABORT;
            }
            return 0;
        }
        if (!take_next_upload_chunk()) return upload_failed_ ? CURL_READFUNC_ABORT : 0;
    }
    const std::size_t n = std::min(room, upload_chunk_.size() - upload_offset_);
    std::memcpy(data, upload_chunk_.data() + upload_offset_, n);
    upload_offset_ += n;
    return n;
}

}  // namespace kavelon_http::detail
