/*
 * Serves chosen frames to a device on the local network, or runs an internet transfer; starting
 * either releases what ran before. start queues a job that stages the files, starts the server and
 * publishes it in Prepared, where progress polls for it. State and Prepared each have a mutex, and
 * where both are held State's is taken first; the job takes only the one of Prepared. A cancel
 * flag for each job keeps an abandoned one from publishing.
 */
#include "delivery/desktop_delivery.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "archive/archive_files.hpp"
#include "delivery/prepare.hpp"
#include "delivery/queue_store.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_delivery/server/server.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_signaling/clock.hpp"

namespace kavelon_desktop::delivery {

namespace {

namespace asio = boost::asio;
using kavelon_app::DeliveryFile;
using kavelon_app::DeliveryProgress;
using kavelon_app::InternetDirection;
using kavelon_app::InternetProgress;
using kavelon_app::LanStatus;
using kavelon_delivery::DeliveryQueueSnapshot;
using kavelon_delivery::DeliveryQueueStore;
using kavelon_delivery::Runtime;
using kavelon_delivery::TransferSession;

constexpr std::string_view LOG_TARGET = "kavelon_desktop::delivery";

struct RunningSession {
    kavelon_delivery::server::DeliveryServer server;
    TransferSession transfer;
    // The clock the session was started with; elapsed time, views and snapshots are all asked with
    // it.
    std::shared_ptr<const kavelon_signaling::SystemClock> clock;
};

kavelon_app::DeliverySession session_details(const kavelon_delivery::server::DeliveryServer& server,
                                             const kavelon_delivery::Manifest& manifest) {
    kavelon_app::DeliverySession details;
    details.pairing_url = server.link();
    const auto& qr = server.qr();
    details.qr_size = qr.width;
    details.qr_modules.reserve(qr.modules.size());
    for (const std::uint8_t m : qr.modules) details.qr_modules.push_back(m != 0);
    details.fingerprint = server.fingerprint();
    details.webdav_url = server.webdav_url();
    details.webdav_password = server.webdav_password();
    details.total_files = manifest.entries().size();
    for (const auto& e : manifest.entries()) {
        // The total stops at the maximum instead of wrapping: UINT64_MAX - 10 plus 20 would wrap
        // to 9, which is less than the old total, so UINT64_MAX is taken.
        details.total_bytes = details.total_bytes + e.size < details.total_bytes ? UINT64_MAX : details.total_bytes + e.size;
    }
    return details;
}

}  // namespace

// Where the job and the polling calls meet. Each transfer has its own, held by shared_ptr, so a
// job that was abandoned can still finish with its Prepared without touching that of the next
// transfer.
struct DesktopDelivery::Prepared {
    std::mutex mutex;
    std::optional<RunningSession> running;
    std::optional<kavelon_app::DeliverySession> details;
    std::optional<std::string> error;
    bool published = false;
};

// All of it is read and changed under the mutex, except for the runtime's end in the destructor.
// The runtime is made by the first transfer and kept for later ones.
struct DesktopDelivery::State {
    std::mutex mutex;
    DeliveryOptions options;
    std::unique_ptr<Runtime> runtime;
    // Set only while sending; a receiving run gets no staging folder.
    std::shared_ptr<StagingFolder> internet_staging;
    std::shared_ptr<Prepared> prepared;
    // The preparation's folder, published or not.
    std::shared_ptr<StagingFolder> staging;
    // The flag of the current job. It is replaced, never reset, so an earlier job stays cancelled.
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<std::uint64_t>> sequence = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<DeliveryQueueStore> store;
    std::optional<InternetHandles> internet;
};

namespace {

using Prepared = DesktopDelivery::Prepared;
using State = DesktopDelivery::State;

void set_prepare_error(Prepared& prepared, std::string text) {
    std::lock_guard lock(prepared.mutex);
    prepared.error = std::move(text);
}

// Everything the job needs, copied or shared out of State, so that it can run without the state
// mutex.
struct SessionJob {
    std::vector<DeliveryFile> files;
    std::shared_ptr<StagingFolder> staging;
    std::shared_ptr<Prepared> prepared;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<DeliveryQueueStore> store;
    LanAddress lan_address;
    kavelon_delivery::TransferLimits limits;
};

// Stages and hashes, starts the server and publishes. Never takes the
// state mutex; every way out that publishes nothing removes the folder.
void prepare_session_steps(Runtime& runtime, SessionJob& job) {
    // A cancelled job leaves no error text, as nobody waits for its result; its folder is removed
    // either way.
    const auto fail = [&](std::string text) {
        if (!job.cancel->load()) set_prepare_error(*job.prepared, std::move(text));
        job.staging->remove();
    };
    auto entries = prepare_entries(job.files, *job.staging, *job.cancel);
    if (!entries) return fail(entries.error());
    // Catches a cancel that came during staging, before a manifest or a server is made.
    if (job.cancel->load()) return job.staging->remove();

    auto clock = std::make_shared<const kavelon_signaling::SystemClock>();
    // The manifest takes a signed time, so a larger unsigned value is capped instead of turning
    // negative.
    const auto created_at = static_cast<std::int64_t>(std::min<std::uint64_t>(clock->now_unix(), INT64_MAX));
    auto reader = std::make_shared<archive::LocalFileReader>();
    std::vector<kavelon_delivery::ManifestEntry> manifest_entries;
    manifest_entries.reserve(entries->size());
    for (auto& e : *entries) {
        kavelon_delivery::ManifestEntry m;
        // The same id names the file in the manifest and in the reader, which is how a requested
        // entry leads to its path.
        m.id = kavelon_delivery::DeliveryId::generate();
        m.name = e.name;
        m.size = e.size;
        m.mime = e.mime;
        m.sha256 = e.sha256;
        m.variant = e.edited ? kavelon_delivery::DeliveryVariant::Edited : kavelon_delivery::DeliveryVariant::Original;
        m.source = kavelon_delivery::DeliverySource::LocalFile;
        // Has to come before m is moved into the list.
        reader->insert(m.id, e.path);
        manifest_entries.push_back(std::move(m));
    }
    auto manifest = kavelon_delivery::Manifest::create(created_at, std::move(manifest_entries));
    if (!manifest) return fail(manifest.error().display_text());
    auto shared_manifest = std::make_shared<const kavelon_delivery::Manifest>(std::move(*manifest));
    TransferSession session = TransferSession::start(*clock, shared_manifest, reader, job.limits);

    // Without a LAN address the server still starts, but on loopback, where only this machine can
    // reach it. Port 0 lets the system pick a free one, so the link can be read only after the
    // start.
    const asio::ip::address_v4 address = job.lan_address().value_or(asio::ip::address_v4::loopback());
    auto server = kavelon_delivery::server::DeliveryServer::start(session, clock, std::nullopt,
                                                                  asio::ip::tcp::endpoint(address, 0), runtime);
    if (!server) return fail(server.error().display_text());

    DeliveryQueueSnapshot snapshot;
    {
        std::unique_lock lock(job.prepared->mutex);
        // Tested under the lock that release_previous takes after setting the flag. Either the
        // flag is seen here and this job shuts its own server down, or `running` is already filled
        // and release_previous takes it out; no server is left without an owner.
        if (job.cancel->load()) {
            // Unlocked first, so that a slow shutdown does not hold up a caller waiting for this
            // mutex.
            lock.unlock();
            server->shutdown();
            return job.staging->remove();
        }
        // Read from the server before it is moved into `running`.
        job.prepared->details = session_details(*server, *shared_manifest);
        job.prepared->published = true;
        job.prepared->running.emplace(RunningSession{std::move(*server), session, clock});
        snapshot = session.snapshot(*clock);
    }
    // Recorded after the lock is gone, so that polling does not wait for the store.
    if (job.store) queue_store::record_snapshot(*job.store, snapshot);
}

// An exception skips `fail` and its cleanup, so the folder is removed here as well.
void prepare_session(Runtime& runtime, SessionJob& job) {
    try {
        prepare_session_steps(runtime, job);
    } catch (const std::exception& e) {
        LOG_ERROR(LOG_TARGET, "delivery preparation failed: {}", e.what());
        job.staging->remove();
    }
}

// Cancels the internet run and removes its staging folder.
void release_internet(State& s) {
    // exchange empties the slot, so a second call does nothing and internet_progress answers
    // nullopt from now on.
    if (auto internet = std::exchange(s.internet, std::nullopt)) internet->cancel->store(true);
    if (auto staging = std::exchange(s.internet_staging, nullptr)) staging->remove();
}

// Ends whatever ran, on the locked state. The server's graceful shutdown
// runs on the runtime; the caller never waits for it. `dropping`: the
// backend goes away, so the server is only told to stop.
void release_previous(State& s, bool dropping = false) {
    release_internet(s);
    const std::shared_ptr<DeliveryQueueStore> store = s.store;
    // The flag goes up before the lock on Prepared is taken; the check before publishing in
    // prepare_session_steps relies on this order.
    if (auto cancel = std::exchange(s.cancel, nullptr)) cancel->store(true);
    std::optional<RunningSession> running;
    if (auto prepared = std::exchange(s.prepared, nullptr)) {
        std::lock_guard lock(prepared->mutex);
        // Taken out under the lock; the snapshot and shutdown below then work on a session no
        // other caller can reach.
        running = std::exchange(prepared->running, std::nullopt);
    }
    if (auto staging = std::exchange(s.staging, nullptr)) staging->remove();
    if (!running) return;
    const std::uint64_t elapsed = running->transfer.elapsed(*running->clock);
    LOG_INFO(LOG_TARGET, "transfer session finished: {}",
             running->transfer.metrics().summary_line(std::chrono::seconds(elapsed)));
    // The last state of the transfer is kept before its server goes away.
    if (store) queue_store::record_snapshot(*store, running->transfer.snapshot(*running->clock));
    if (dropping || !s.runtime) return;  // dropping the server signals its shutdown
    s.runtime->spawn_blocking([server = std::move(running->server)]() mutable { server.shutdown(); });
}

// Returns the error text; nullopt means the runtime is ready.
std::optional<std::string> ensure_runtime(State& s) {
    if (s.runtime) return std::nullopt;
    try {
        s.runtime = std::make_unique<Runtime>(Runtime::Options{2, 64, "kavelon-delivery"});
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Returns why the request cannot run, or nullopt if it can. A code or token made only of white
// space counts as missing.
std::optional<std::string> refusal(const kavelon_app::InternetRequest& r) {
    if (r.direction == InternetDirection::Receive) {
        if (kavelon_base::trim_white_space(r.invite_code).empty()) return std::string(NEED_INVITE);
        if (!r.receive_dir) return std::string(NEED_FOLDER);
    } else {
        if (r.frames.empty()) return std::string(NO_FRAMES);
        if (kavelon_base::trim_white_space(r.token).empty()) return std::string(NEED_TOKEN);
    }
    return std::nullopt;
}

}  // namespace

std::optional<asio::ip::address_v4> primary_lan_ipv4() {
    try {
        asio::io_context io;
        asio::ip::udp::socket socket(io);
        boost::system::error_code ec;
        socket.open(asio::ip::udp::v4(), ec);
        if (!ec) socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), ec);
        // Connecting a UDP socket sends nothing: it only makes the system choose a route, and with
        // it the local address read below. The target is reserved for documentation and need not
        // answer.
        if (!ec) socket.connect(asio::ip::udp::endpoint(asio::ip::make_address_v4("192.0.2.1"), 9), ec);
        if (ec) return std::nullopt;
        const auto local = socket.local_endpoint(ec);
        if (ec || !local.address().is_v4()) return std::nullopt;
        const asio::ip::address_v4 address = local.address().to_v4();
        // Neither address would lead another device to this machine.
        if (address.is_loopback() || address.is_unspecified()) return std::nullopt;
        return address;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DesktopDelivery::DesktopDelivery(std::shared_ptr<DeliveryQueueStore> store, DeliveryOptions options)
    : state_(std::make_unique<State>()) {
    state_->store = std::move(store);
    state_->options = std::move(options);
}

DesktopDelivery::~DesktopDelivery() {
    {
        std::lock_guard lock(state_->mutex);
        // Dropping: no shutdown task is queued on a runtime that is about to end; the server is
        // destroyed when release_previous returns.
        release_previous(*state_, true);
    }
    // The runtime first: its threads stop, and so does anything still running.
    state_->runtime.reset();
}

// An empty list is refused before anything is released, so a running transfer goes on.
std::expected<void, std::string> DesktopDelivery::start(const std::vector<DeliveryFile>& files) const {
    if (files.empty()) return std::unexpected(std::string(NO_FRAMES));
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (auto failed = ensure_runtime(s)) return std::unexpected(*failed);
    release_previous(s);
    // Folder, Prepared and flag are new for each transfer, so an earlier job that is still ending
    // cannot disturb this one.
    auto staging = std::make_shared<StagingFolder>(s.sequence);
    auto prepared = std::make_shared<Prepared>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    SessionJob job{files, staging, prepared, cancel, s.store, s.options.lan_address, s.options.limits};
    // The job keeps a plain reference. That holds because the runtime is reset only in the
    // destructor.
    Runtime& runtime = *s.runtime;
    // Its failure texts are shown as they are, so they are formed in the
    // window's language.
    runtime.spawn_blocking(
        i18n::in_current_lang([&runtime, job = std::move(job)]() mutable { prepare_session(runtime, job); }));
    // Set after the job was queued, which is fine: the state mutex is still held, and the job
    // works from its own copies.
    s.prepared = std::move(prepared);
    s.staging = std::move(staging);
    s.cancel = std::move(cancel);
    return {};
}

// Fails when nothing was started or the preparation reported an error. While files are still being
// staged it succeeds with no session details and the default figures.
std::expected<DeliveryProgress, std::string> DesktopDelivery::progress() const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.prepared) return std::unexpected(std::string(NO_TRANSFER));
    std::lock_guard prepared_lock(s.prepared->mutex);
    const Prepared& p = *s.prepared;
    if (p.error) return std::unexpected(*p.error);
    DeliveryProgress out;
    out.session = p.details;
    if (p.running) {
        const kavelon_delivery::SessionView view = p.running->transfer.view(*p.running->clock);
        out.device = view.device;
        out.delivered = view.delivered;
        out.delivered_bytes = view.delivered_bytes;
        out.remaining_seconds = view.remaining_seconds;
        out.elapsed_seconds = p.running->transfer.elapsed(*p.running->clock);
        // Shifted by one: status 0 of the view becomes 1 here. Both enums must keep the same
        // order, so a value added to one has to be added to the other.
        out.status = static_cast<LanStatus>(static_cast<std::uint8_t>(view.status) + 1);
    }
    return out;
}

void DesktopDelivery::stop() const {
    std::lock_guard lock(state_->mutex);
    release_previous(*state_);
}

// A refused request or a direction with no run set returns before release_previous, so the current
// transfer is left alone. An accepted one also ends a local network session.
std::expected<void, std::string> DesktopDelivery::start_internet(const kavelon_app::InternetRequest& request) const {
    if (auto refused = refusal(request)) return std::unexpected(*refused);
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    const bool receiving = request.direction == InternetDirection::Receive;
    const InternetRun& run = receiving ? s.options.internet.receive : s.options.internet.send;
    if (!run) return std::unexpected(std::string(NO_INTERNET));
    if (auto failed = ensure_runtime(s)) return std::unexpected(*failed);
    release_previous(s);
    auto staging = std::make_shared<StagingFolder>(s.sequence);
    InternetHandles handles{std::make_shared<SharedInternetProgress>(), std::make_shared<std::atomic<bool>>(false),
                            std::make_shared<TypedCode>()};
    // No lock is needed yet: the handles are not shared until `run` gets them.
    handles.progress->value.files_total = request.frames.size();
    handles.progress->value.phase = kavelon_app::InternetPhase::Opening;
    if (receiving) {
        run(*s.runtime, request, handles, nullptr);
    } else {
        run(*s.runtime, request, handles, staging);
        // Kept here so that release_internet can remove the folder when the transfer is stopped or
        // replaced.
        s.internet_staging = std::move(staging);
    }
    s.internet = std::move(handles);
    return {};
}

std::optional<InternetProgress> DesktopDelivery::internet_progress() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->internet) return std::nullopt;
    std::lock_guard progress_lock(state_->internet->progress->mutex);
    // A copy made under the progress mutex, so the caller sees the fields of one moment and holds
    // no lock.
    return state_->internet->progress->value;
}

std::expected<void, std::string> DesktopDelivery::confirm_internet(const std::string& code) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->internet) return std::unexpected(std::string(NO_INTERNET_TRANSFER));
    std::lock_guard code_lock(state_->internet->typed_code->mutex);
    // Left in the shared slot for the running transfer, without waiting for it to be read; a
    // second code overwrites the first.
    state_->internet->typed_code->value = std::string(kavelon_base::trim_white_space(code));
    return {};
}

// Unlike stop, leaves a local network session and its folder alone.
void DesktopDelivery::stop_internet() const {
    std::lock_guard lock(state_->mutex);
    release_internet(*state_);
}

// `use` runs under the state mutex, which is not recursive: calling another method of this object
// from it would deadlock. Without a store it is not called at all.
void DesktopDelivery::with_store(const std::function<void(DeliveryQueueStore&)>& use) const {
    std::lock_guard lock(state_->mutex);
    if (state_->store) use(*state_->store);
}

}  // namespace kavelon_desktop::delivery
