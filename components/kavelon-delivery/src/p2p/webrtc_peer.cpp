// DirectPeer over GStreamer's webrtcbin. The stack calls the handlers below
// from its own threads; a stack call made from inside one can deadlock, so
// handlers touch only the shared state and hand anything else to the peer's
// task thread.
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <kavelon_base/ascii.hpp>
#include <kavelon_base/log.hpp>

#include "kavelon_delivery/p2p/transport.hpp"

namespace kavelon_delivery {

namespace {

using transport::TransportError;

constexpr std::string_view kLogTarget = "kavelon_delivery::p2p::transport";
// send() waits while the stack holds more than this, so a large batch never
// sits in its queue whole.
constexpr guint64 kSendBound = DirectPeer::SEND_BOUND;
// The stack signals "buffered-amount-low" once its queue falls to this many bytes (2 MiB), which
// wakes a waiting send().
constexpr guint64 kSendLowMark = 2 * 1024 * 1024;
// Upper limit for the wait in DirectPeer::close(), so a peer that has vanished cannot hold it up
// for longer.
constexpr std::chrono::milliseconds kCloseGrace{1000};

void init_gstreamer() {
    static std::once_flag once;
    // gst_init() and the log settings are process-wide; call_once makes a second peer built at the
    // same time wait until they are in place.
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // Its debug output can hold TURN URIs with their credentials.
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_set_default_threshold(GST_LEVEL_NONE);
        gst_debug_set_active(FALSE);
    });
}

// A plain thread running queued calls in order, for stack calls that an
// event asks for.
class TaskThread {
public:
    TaskThread() : thread_([this] { run(); }) {}
    ~TaskThread() { stop(); }
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        // A task posted after stop() is dropped without being run.
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    // Lets the running task finish and leaves the queued ones unrun. It must not be called from a
    // task, since the thread cannot join itself.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
            ready_.notify_one();
        }
        // Joined with the mutex released, because run() needs that mutex to see stopping_ and
        // leave its loop.
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
                if (stopping_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Called without the lock, so a task may itself post another one, and a slow stack
            // call does not block handlers that are posting.
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Declared last so the mutex, condition and queue exist before run() starts to use them.
    std::thread thread_;
};

LinkState map_state(GstWebRTCPeerConnectionState s) {
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return LinkState::Connecting;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return LinkState::Connected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return LinkState::Disconnected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return LinkState::Failed;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return LinkState::Closed;
        // Takes in the NEW state and any value not named above.
        default: return LinkState::New;
    }
}

// "stun:host:port?x" or "turn:host:port?x" → "host:port".
std::string host_port_of(std::string_view url) {
    // Without a colon, find() gives npos and npos + 1 wraps to 0, so nothing is cut off.
    url.remove_prefix(url.find(':') + 1);
    return std::string(url.substr(0, url.find_first_of("?;")));
}

// Percent-encodes reserved characters, so a ':' or '@' in a user name or credential cannot be
// taken for a separator of the TURN URI: "a:b@c" becomes "a%3Ab%40c".
std::string escaped(const std::string& text) {
    gchar* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string out(e);
    g_free(e);
    return out;
}

// The transport word of a candidate line, lower-cased: the stack writes it
// in capitals, the other side reads it in lower case.
std::string lowered_transport(std::string line) {
    std::size_t pos = 0;
    // Two rounds skip the foundation and the component: in "candidate:1 1 UDP 99 ..." pos ends on
    // the 'U'. A line with fewer fields is returned unchanged.
    for (int field = 0; field < 2; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string::npos) return line;
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos) return line;
    }
    for (std::size_t i = pos; i < line.size() && line[i] != ' '; ++i) line[i] = kavelon_base::ascii_lower(line[i]);
    return line;
}

// Data channels are negotiated in an "application" media section, so an SDP without one cannot
// carry the channel this peer needs.
bool has_application_media(const GstSDPMessage* sdp) {
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "application") == 0) return true;
    }
    return false;
}

}  // namespace

// Everything the handlers reach, alive while any handler or the peer holds it.
struct Context {
    std::shared_ptr<Shared> shared;
    std::string label;
    TaskThread tasks;

    // Guards channel, mids and ufrag, and is the mutex that waits on buffer_low use. The members
    // above are not covered by it: shared and tasks do their own locking.
    std::mutex mutex;
    GstWebRTCDataChannel* channel = nullptr;  // one reference held
    std::vector<std::string> mids;            // of the local description, per media line
    std::string ufrag;
    std::condition_variable buffer_low;

    ~Context() {
        if (channel) g_object_unref(channel);
    }
    // Gives the caller a reference of its own, to be released with g_object_unref(). This keeps
    // the channel valid even if attach() replaces it meanwhile. Null means no channel has been
    // attached yet.
    GstWebRTCDataChannel* channel_ref() {
        std::lock_guard lock(mutex);
        return channel ? GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel)) : nullptr;
    }
};

using ContextRef = std::shared_ptr<Context>;

namespace {

template <class Fn>
void connect(gpointer instance, const char* signal, Fn fn, const ContextRef& ctx) {
    // Each connection owns a heap copy of the shared pointer, deleted when GLib drops the closure.
    // A handler can therefore rely on the context for as long as it is connected.
    g_signal_connect_data(instance, signal, G_CALLBACK(fn), new ContextRef(ctx),
                          [](gpointer data, GClosure*) { delete static_cast<ContextRef*>(data); }, GConnectFlags(0));
}

Context& of(gpointer data) { return **static_cast<ContextRef*>(data); }

void on_channel_open(GstWebRTCDataChannel*, gpointer data) {
    auto& ctx = of(data);
    // The flag is set before the event is queued, so whoever takes the Open event can already
    // send.
    ctx.shared->set_open(true);
    ctx.shared->queue({Incoming::Kind::Open, {}, {}});
}

void on_channel_close(GstWebRTCDataChannel*, gpointer data) {
    auto& ctx = of(data);
    ctx.shared->set_open(false);
    ctx.shared->queue({Incoming::Kind::Closed, {}, {}});
}

void on_message_data(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    gsize size = 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    // The bytes belong to the stack and are copied here. A null or empty payload gives p ==
    // nullptr with size 0 and becomes an empty message.
    of(data).shared->queue({Incoming::Kind::Message, std::vector<std::uint8_t>(p, p + size), {}});
}

void on_buffered_amount_low(GstWebRTCDataChannel*, gpointer data) {
    auto& ctx = of(data);
    std::lock_guard lock(ctx.mutex);
    ctx.buffer_low.notify_all();
}

// Stores the channel (replacing an earlier one) and pumps its events.
void attach(const ContextRef& ctx, GstWebRTCDataChannel* channel) {
    {
        std::lock_guard lock(ctx->mutex);
        if (ctx->channel) g_object_unref(ctx->channel);
        // Takes a reference of its own; the caller keeps the one it had and remains responsible
        // for it.
        ctx->channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
    }
    // Property values go through C varargs, so the constant has to be a guint64 to match the
    // property's width.
    g_object_set(channel, "buffered-amount-low-threshold", kSendLowMark, nullptr);
    connect(channel, "on-open", on_channel_open, ctx);
    connect(channel, "on-close", on_channel_close, ctx);
    connect(channel, "on-message-data", on_message_data, ctx);
    connect(channel, "on-buffered-amount-low", on_buffered_amount_low, ctx);
}

void on_data_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    const ContextRef& ctx = *static_cast<ContextRef*>(data);
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    // The channel is recognised by its label, so both sides must be configured with the same one.
    const bool ours = label != nullptr && ctx->label == label;
    g_free(label);
    if (!ours) {
        // Closing from inside the stack's own event can deadlock it.
        auto* held = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
        ctx->tasks.post([held] {
            gst_webrtc_data_channel_close(held);
            g_object_unref(held);
        });
        return;
    }
    attach(ctx, channel);
    // A remote channel arrives already open: its open event has passed.
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel, "ready-state", &state, nullptr);
    // Read after the handlers are connected, so an opening between the two steps is not missed. It
    // can then be reported by both, and a second Open event has to be harmless to the reader.
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) {
        ctx->shared->set_open(true);
        ctx->shared->queue({Incoming::Kind::Open, {}, {}});
    }
}

void on_ice_candidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    // The stack can report the end of gathering as an empty candidate. It is not passed on, as
    // decode_candidate() refuses an empty one.
    if (candidate == nullptr || *candidate == '\0') return;
    of(data).shared->add_local_candidate({mline, candidate});
}

void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer data) {
    const ContextRef ctx = *static_cast<ContextRef*>(data);
    // Both the element and the context are held by the task, which may run after this handler has
    // returned.
    auto* element = GST_ELEMENT(gst_object_ref(webrtc));
    ctx->tasks.post([ctx, element] {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        // The state is read when the task runs, not when the signal came. Two quick changes can
        // therefore both read the later state and queue the same event twice.
        g_object_get(element, "connection-state", &state, nullptr);
        gst_object_unref(element);
        const LinkState link = map_state(state);
        ctx->shared->set_link_state(link);
        // Queues Open without calling set_open(): the connection is up, but send() keeps refusing
        // until the data channel itself has opened. Disconnected is recorded as link state only
        // and queues nothing, since such a link can still recover.
        if (link == LinkState::Connected) ctx->shared->queue({Incoming::Kind::Open, {}, {}});
        if (link == LinkState::Failed) ctx->shared->queue({Incoming::Kind::Failed, {}, "the peer connection failed"});
        if (link == LinkState::Closed) ctx->shared->queue({Incoming::Kind::Closed, {}, {}});
    });
}

// Runs one promise-based stack call from a plain thread and gives its reply.
template <class Emit>
std::expected<GstStructure*, TransportError> run_promise(Emit emit) {
    // Blocks until the stack has answered, so it must not run on one of the stack's own threads.
    // On success the caller owns the returned structure, which is null when the reply had no
    // content.
    GstPromise* promise = gst_promise_new();
    emit(promise);
    const GstPromiseResult result = gst_promise_wait(promise);
    if (result != GST_PROMISE_RESULT_REPLIED) {
        gst_promise_unref(promise);
        return std::unexpected(transport::webrtc_error("the operation was interrupted"));
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    // The reply belongs to the promise and goes away with it, hence the copy before the unref.
    GstStructure* copy = reply ? gst_structure_copy(reply) : nullptr;
    gst_promise_unref(promise);
    // A replied promise can still mean failure: the stack puts its error in a field of the reply.
    if (copy && gst_structure_has_field(copy, "error")) {
        GError* error = nullptr;
        gst_structure_get(copy, "error", G_TYPE_ERROR, &error, nullptr);
        const std::string text = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        gst_structure_free(copy);
        return std::unexpected(transport::webrtc_error(text));
    }
    return copy;
}

std::string sdp_text(const GstWebRTCSessionDescription* desc) {
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    std::string out(text ? text : "");
    g_free(text);
    return out;
}

// Calls `fn` on every item of a GStreamer iterator and frees it; an item
// may come twice when the iterator has to start over.
template <class Fn>
void for_each_item(GstIterator* it, Fn fn) {
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK:
                fn(g_value_get_object(&item));
                // Drops the reference held by the value so that it can take the next item.
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC: gst_iterator_resync(it); break;
            default: more = false; break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// A send that waits for room in the association's buffer holds its pad's
// stream lock, and stopping the pipeline waits for that lock. With the other
// side gone no room ever comes; a flush start on the encoder's sink pads is
// what ends that wait.
void flush_association_sends(GstElement* webrtc) {
    for_each_item(gst_bin_iterate_elements(GST_BIN(webrtc)), [](gpointer object) {
        auto* element = GST_ELEMENT(object);
        GstElementFactory* factory = gst_element_get_factory(element);
        // The iteration covers the elements directly inside webrtcbin; the encoder is found by its
        // factory name, as its instance name is not fixed.
        if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "sctpenc") != 0) return;
        for_each_item(gst_element_iterate_sink_pads(element),
                      [](gpointer pad) { gst_pad_send_event(GST_PAD(pad), gst_event_new_flush_start()); });
    });
}

}  // namespace

// Owns the pipeline and a share of the context. The webrtc pointer is borrowed: the pipeline holds
// that element once it has been added.
struct DirectPeer::Stack {
    ContextRef ctx;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    bool stopped = false;

    void stop() {
        if (stopped) return;
        stopped = true;
        // First, so that no posted stack call runs while the pipeline is taken down. As this joins
        // the task thread, stop() must not be called from a task.
        ctx->tasks.stop();
        if (!pipeline) return;
        // Has to come before the state change, which could otherwise wait forever on a blocked
        // send.
        flush_association_sends(webrtc);
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    ~Stack() {
        // Covers the early returns of build(), where no DirectPeer exists yet to call close().
        stop();
        if (pipeline) gst_object_unref(pipeline);
    }

    // The local description's media ids and ICE user fragment, for candidate payloads.
    void remember_local(const std::string& sdp) {
        std::vector<std::string> mids;
        std::string ufrag;
        std::size_t start = 0;
        while (start < sdp.size()) {
            auto end = sdp.find('\n', start);
            if (end == std::string::npos) end = sdp.size();
            std::string_view line(sdp.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Each "m=" line opens a new slot, so the index in mids equals the media line index
            // even when a section has no mid. "m=application ..." followed by "a=mid:0" gives
            // mids[0] == "0".
            if (line.starts_with("m=")) mids.emplace_back();
            if (line.starts_with("a=mid:") && !mids.empty()) mids.back() = std::string(line.substr(6));
            // Only the first fragment is kept and then used for all candidates.
            if (line.starts_with("a=ice-ufrag:") && ufrag.empty()) ufrag = std::string(line.substr(12));
            start = end + 1;
        }
        // Parsing is done on local variables, so the lock is held just for the swap.
        std::lock_guard lock(ctx->mutex);
        ctx->mids = std::move(mids);
        ctx->ufrag = std::move(ufrag);
    }

    std::expected<GstWebRTCSessionDescription*, TransportError> create(const char* action, const char* field) {
        auto reply = run_promise([&](GstPromise* p) { g_signal_emit_by_name(webrtc, action, nullptr, p); });
        if (!reply) return std::unexpected(reply.error());
        GstWebRTCSessionDescription* desc = nullptr;
        if (*reply) {
            // The getter hands out a copy of the description, so freeing the reply afterwards
            // leaves desc valid. The caller has to free it.
            gst_structure_get(*reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
            gst_structure_free(*reply);
        }
        // Also reached when the reply was empty, because desc is then still null.
        if (!desc) return std::unexpected(transport::webrtc_error(fmt::format("no {} was created", field)));
        return desc;
    }

    // Does not take over desc; the caller frees it whatever the result.
    std::expected<void, TransportError> set_description(const char* action, GstWebRTCSessionDescription* desc) {
        auto reply = run_promise([&](GstPromise* p) { g_signal_emit_by_name(webrtc, action, desc, p); });
        if (!reply) return std::unexpected(reply.error());
        if (*reply) gst_structure_free(*reply);
        return {};
    }

    // Takes ownership of desc and frees it on success and on failure. The text is made before
    // that, and the media ids are stored only if the stack accepted the description.
    std::expected<std::string, TransportError> set_local(GstWebRTCSessionDescription* desc) {
        auto set = set_description("set-local-description", desc);
        const std::string text = sdp_text(desc);
        gst_webrtc_session_description_free(desc);
        if (!set) return std::unexpected(set.error());
        remember_local(text);
        return text;
    }

    std::expected<void, TransportError> set_remote(std::string_view sdp, GstWebRTCSDPType type, std::string_view bad) {
        GstSDPMessage* message = nullptr;
        if (gst_sdp_message_new_from_text(std::string(sdp).c_str(), &message) != GST_SDP_OK || !message)
            return std::unexpected(TransportError::invalid_config(bad));
        if (!has_application_media(message)) {
            gst_sdp_message_free(message);
            return std::unexpected(TransportError::invalid_config(bad));
        }
        // The description takes over the parsed message, so from here on only desc is freed.
        // Freeing the message as well would be a double free.
        GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, message);
        auto set = set_description("set-remote-description", desc);
        gst_webrtc_session_description_free(desc);
        return set;
    }
};

DirectPeer::DirectPeer(TransportConfig config, std::shared_ptr<Shared> shared, std::unique_ptr<Stack> stack)
    : config_(std::move(config)), shared_(std::move(shared)), stack_(std::move(stack)) {}

// Closed as close() does: stopping the stack alone sends the other side
// nothing, and it would wait for frames until its own time-out.
DirectPeer::~DirectPeer() {
    // The order matters: close() queues a last Closed event, stop_receiving() then discards
    // whatever is unread and refuses more, and only after that is the stack released.
    close();
    shared_->stop_receiving();
    stack_.reset();
}

std::expected<std::unique_ptr<DirectPeer>, TransportError> DirectPeer::build(TransportConfig config) {
    init_gstreamer();
    auto shared = std::make_shared<Shared>();
    auto stack = std::make_unique<Stack>();
    stack->ctx = std::make_shared<Context>();
    // The handlers and the peer share this one object; it is how events get from the stack's
    // threads to the peer's caller.
    stack->ctx->shared = shared;
    stack->ctx->label = config.label;
    stack->pipeline = gst_pipeline_new(nullptr);
    stack->webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!stack->pipeline || !stack->webrtc) {
        if (stack->webrtc) gst_object_unref(stack->webrtc);
        return std::unexpected(transport::webrtc_error("the webrtcbin element is not available"));
    }
    // The pipeline takes over the element's floating reference, which is why ~Stack() releases the
    // pipeline alone.
    gst_bin_add(GST_BIN(stack->pipeline), stack->webrtc);
    g_object_set(stack->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);

    bool have_stun = false;
    for (const auto& server : config.ice_servers) {
        for (const auto& url : server.urls) {
            if (url.starts_with("stun:")) {
                // webrtcbin has a single "stun-server" property, so setting it again would replace
                // the first server.
                if (have_stun) {
                    LOG_DEBUG(kLogTarget, "only the first STUN server is used; another is left out");
                    continue;
                }
                g_object_set(stack->webrtc, "stun-server", ("stun://" + host_port_of(url)).c_str(), nullptr);
                have_stun = true;
            } else if (url.starts_with("turn:") && config.allow_relay) {
                // The URI carries the credential: it is built here and never logged.
                const std::string uri = fmt::format("turn://{}:{}@{}", escaped(server.username),
                                                    escaped(server.credential), host_port_of(url));
                // host_port_of() has dropped any query, so a "transport=tcp" would be lost at this
                // point; TurnServer::create() leaves such URLs out beforehand.
                gboolean added = FALSE;
                g_signal_emit_by_name(stack->webrtc, "add-turn-server", uri.c_str(), &added);
                if (!added) LOG_DEBUG(kLogTarget, "the ICE agent refused a TURN server");
            }
        }
    }
    GstObject* ice = nullptr;
    g_object_get(stack->webrtc, "ice-agent", &ice, nullptr);
    for (const auto& address : config.local_udp_addresses) {
        // The wildcard address means no restriction: nothing is added and the agent picks its
        // interfaces itself.
        if (address == "0.0.0.0:0" || !ice) continue;
        // Only the host part goes to the agent, the port is dropped. The last colon is used
        // because an IPv6 host has colons of its own; "[v6]:0" gives "[v6]" and the next line
        // removes the brackets.
        std::string host = address.substr(0, address.rfind(':'));
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", host.c_str(), &added);
    }
    if (ice) gst_object_unref(ice);

    // Connected before the pipeline starts, so no early candidate or state change is lost.
    connect(stack->webrtc, "on-ice-candidate", on_ice_candidate, stack->ctx);
    connect(stack->webrtc, "on-data-channel", on_data_channel, stack->ctx);
    connect(stack->webrtc, "notify::connection-state", on_connection_state, stack->ctx);
    if (gst_element_set_state(stack->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return std::unexpected(transport::webrtc_error("the peer connection could not start"));
    return std::unique_ptr<DirectPeer>(new DirectPeer(std::move(config), std::move(shared), std::move(stack)));
}

// For the side that starts the connection. The channel is created before the offer, because
// without it the offer would have no application section and the other side's set_remote() would
// refuse it.
std::expected<std::string, TransportError> DirectPeer::offer() {
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(stack_->webrtc, "create-data-channel", config_.label.c_str(), nullptr, &channel);
    if (!channel) return std::unexpected(transport::webrtc_error("the data channel could not be created"));
    attach(stack_->ctx, channel);
    // attach() holds its own reference, so the one returned by the signal is given up here.
    g_object_unref(channel);
    auto offer = stack_->create("create-offer", "offer");
    if (!offer) return std::unexpected(offer.error());
    return stack_->set_local(*offer);
}

std::expected<std::string, TransportError> DirectPeer::answer(std::string_view offer_sdp) {
    // The remote offer must be set first, since the answer is built from it. This side creates no
    // channel; it arrives later through on_data_channel().
    if (auto set = stack_->set_remote(offer_sdp, GST_WEBRTC_SDP_TYPE_OFFER, transport::kBadOffer); !set)
        return std::unexpected(set.error());
    auto answer = stack_->create("create-answer", "answer");
    if (!answer) return std::unexpected(answer.error());
    return stack_->set_local(*answer);
}

std::expected<void, TransportError> DirectPeer::accept_answer(std::string_view answer_sdp) {
    // Belongs after offer(): an answer only fits a local offer that has already been set.
    return stack_->set_remote(answer_sdp, GST_WEBRTC_SDP_TYPE_ANSWER, transport::kBadAnswer);
}

std::expected<void, TransportError> DirectPeer::add_remote_candidate(const CandidateRecord& record) {
    std::string_view line = record.candidate;
    // Accepts both the SDP attribute form "a=candidate:..." and the bare "candidate:..." form.
    if (line.starts_with("a=")) line.remove_prefix(2);
    if (!line.starts_with("candidate:"))
        return std::unexpected(TransportError::of(TransportError::Kind::MalformedCandidate));
    // Without an index the first media line is assumed. The signal gives no result, so success
    // means only that the candidate was handed to the stack.
    g_signal_emit_by_name(stack_->webrtc, "add-ice-candidate", record.sdp_mline_index.value_or(0),
                          std::string(line).c_str());
    return {};
}

std::vector<std::vector<std::uint8_t>> DirectPeer::take_local_candidates() {
    const auto raw = shared_->take_local_candidates();
    std::vector<std::string> mids;
    std::string ufrag;
    {
        // Copies both values under the lock so that the encoding below runs without it.
        std::lock_guard lock(stack_->ctx->mutex);
        mids = stack_->ctx->mids;
        ufrag = stack_->ctx->ufrag;
    }
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& c : raw) {
        CandidateRecord record;
        record.candidate = lowered_transport(c.line);
        // The sdpMid is left unset for an index the local description does not have, and the line
        // index still identifies the section.
        if (c.mline < mids.size()) record.sdp_mid = mids[c.mline];
        record.sdp_mline_index = c.mline;
        if (!ufrag.empty()) record.username_fragment = ufrag;
        out.push_back(transport::encode_candidate(record));
    }
    return out;
}

std::expected<Incoming, TransportError> DirectPeer::next_event(std::chrono::milliseconds wait) {
    // Returns at once if the channel is open and takes nothing from the queue, so the queued Open
    // event is still there for a later receive().
    if (shared_->is_open()) return Incoming{Incoming::Kind::Open, {}, {}};
    auto event = shared_->take(wait);
    if (!event) return std::unexpected(TransportError::of(TransportError::Kind::OpenTimeout));
    // The message has left the queue, so its bytes are given back to the budget and the peer may
    // fill that room again.
    if (event->kind == Incoming::Kind::Message) shared_->release(event->bytes.size());
    return std::move(*event);
}

std::expected<Incoming, TransportError> DirectPeer::receive(std::chrono::milliseconds wait) {
    auto event = shared_->take(wait);
    // The kind is OpenTimeout here too, so on an open channel it means only that nothing arrived
    // within the wait.
    if (!event) return std::unexpected(TransportError::of(TransportError::Kind::OpenTimeout));
    if (event->kind == Incoming::Kind::Message) shared_->release(event->bytes.size());
    return std::move(*event);
}

// Hands the message over first and then waits for the queue to drain to kSendBound. The caller is
// blocked for as long as the channel stays open and the other side is slow.
std::expected<void, TransportError> DirectPeer::send(std::span<const std::uint8_t> bytes) {
    GstWebRTCDataChannel* channel = stack_->ctx->channel_ref();
    if (!channel || !shared_->is_open()) {
        if (channel) g_object_unref(channel);
        return std::unexpected(TransportError::of(TransportError::Kind::ChannelClosed));
    }
    // g_bytes_new() copies the data, so the caller's buffer may be reused once this returns.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    const gboolean sent = gst_webrtc_data_channel_send_data_full(channel, data, &error);
    g_bytes_unref(data);
    if (!sent) {
        const std::string text = error ? error->message : "the message was not sent";
        if (error) g_error_free(error);
        g_object_unref(channel);
        return std::unexpected(transport::webrtc_error(text));
    }
    auto& ctx = *stack_->ctx;
    for (;;) {
        guint64 buffered = 0;
        g_object_get(channel, "buffered-amount", &buffered, nullptr);
        if (buffered <= kSendBound) break;
        // Checked on every round, so a channel that closes ends the wait. The error then does not
        // tell whether the message got through, as the stack had already accepted it.
        if (!shared_->is_open()) {
            g_object_unref(channel);
            return std::unexpected(TransportError::of(TransportError::Kind::ChannelClosed));
        }
        std::unique_lock lock(ctx.mutex);
        // Timed, so a wake-up that came before the wait is not waited for.
        ctx.buffer_low.wait_for(lock, std::chrono::milliseconds(50));
    }
    g_object_unref(channel);
    return {};
}

std::size_t DirectPeer::max_message_size() const {
    GstObject* sctp = nullptr;
    g_object_get(stack_->webrtc, "sctp-transport", &sctp, nullptr);
    // There is no SCTP transport before a data channel has been negotiated; 0 then means "not
    // known yet", not a limit.
    if (!sctp) return 0;
    guint64 size = 0;
    g_object_get(sctp, "max-message-size", &size, nullptr);
    gst_object_unref(sctp);
    return static_cast<std::size_t>(size);
}

std::size_t DirectPeer::buffered_amount() const {
    GstWebRTCDataChannel* channel = stack_->ctx->channel_ref();
    // Without a channel the result is 0, the same as for an empty queue.
    if (!channel) return 0;
    guint64 buffered = 0;
    g_object_get(channel, "buffered-amount", &buffered, nullptr);
    g_object_unref(channel);
    return static_cast<std::size_t>(buffered);
}

LinkState DirectPeer::link_state() const { return shared_->link_state(); }

void DirectPeer::close() {
    // Makes a second call do nothing, which the destructor relies on after an explicit close().
    if (stack_->stopped) return;
    if (GstWebRTCDataChannel* channel = stack_->ctx->channel_ref()) {
        // Read before the close request, because on_channel_close() may clear the flag at any
        // moment after it. A channel that was never open is not waited for.
        const bool was_open = shared_->is_open();
        gst_webrtc_data_channel_close(channel);
        // The channel reports closed once the other side took the stream
        // reset; stopping the stack before that would leave the other side
        // sending into a link that no longer answers.
        const auto deadline = std::chrono::steady_clock::now() + kCloseGrace;
        while (was_open && shared_->is_open() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g_object_unref(channel);
    }
    stack_->stop();
    // Set after the stack has stopped, so that a late state task cannot overwrite these final
    // values.
    shared_->set_open(false);
    shared_->set_link_state(LinkState::Closed);
    // Wakes a reader blocked in take(). If on_channel_close() has already reported the end, the
    // reader finds a second Closed event.
    shared_->queue({Incoming::Kind::Closed, {}, {}});
}

}  // namespace kavelon_delivery
