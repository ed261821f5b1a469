/*
 * Holds the state of sending frames to a device, either over the local network or over the
 * internet, and turns it into status text. A begin call stops the internet transfer if one runs,
 * resets the panel, opens it and starts the backend; tick then pulls progress until a final
 * status, and finish stops and closes. Starting one kind clears the running flag of the other. An
 * error leaves the panel open to show its text but ends the polling.
 */
#include "kavelon_app/export/delivery_panel.hpp"

#include <fmt/format.h>

#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

bool terminal(InternetPhase phase) { return phase == InternetPhase::Done || phase == InternetPhase::Failed; }

std::string one_decimal(std::uint64_t value, std::uint64_t unit) {
    return fmt::format("{:.1f}", static_cast<double>(value) / static_cast<double>(unit));
}

}  // namespace

// The internet transfer must be stopped before reset, which clears the flag that tells it is
// running. Reset also closes the panel, so open is set after it, and the failures below stay
// visible as the panel's error.
void DeliveryPanel::begin(const DeliveryBackend* backend, std::vector<DeliveryFile> files) {
    if (backend != nullptr && internet.running) backend->stop_internet();
    reset();
    open = true;
    if (backend == nullptr) {
        error = text(keys::sending_to_a_device_is_available_in);
        return;
    }
    if (files.empty()) {
        error = text(keys::select_frames_to_send);
        return;
    }
    if (auto started = backend->start(files); started) {
        running = true;
    } else {
        error = started.error();
    }
}

// Both kinds of transfer are stopped before reset wipes their running flags. The form fields
// survive the reset, so after a failed start the user can correct them and try again.
void DeliveryPanel::begin_internet(const DeliveryBackend* backend, InternetRequest request) {
    if (backend != nullptr) {
        if (running) backend->stop();
        if (internet.running) backend->stop_internet();
    }
    reset();
    open = true;
    internet.direction = request.direction;
    const bool receiving = request.direction == InternetDirection::Receive;
    // This view points into the request, which is not moved from or changed before the function
    // returns.
    const std::string_view invite = kavelon_base::trim_white_space(request.invite_code);
    if (receiving) internet.progress.invite_code = std::string(invite);
    internet.progress.files_total = request.frames.size();
    // The first failed check decides the message: a receiver with neither an invite code nor a
    // folder is asked for the code first. The backend is reached only when no check failed, so it
    // is not null below.
    if (backend == nullptr) {
        error = text(keys::internet_transfer_is_available_in_the_desktop);
    } else if (receiving && invite.empty()) {
        error = text(keys::enter_an_invite_code);
    } else if (receiving && !request.receive_dir) {
        error = text(keys::choose_a_folder_to_receive_into);
    } else if (!receiving && request.frames.empty()) {
        error = text(keys::select_frames_to_send);
    } else if (!receiving && kavelon_base::trim_white_space(request.token).empty()) {
        error = text(keys::enter_an_access_token);
    }
    if (error) return;
    if (auto started = backend->start_internet(request); started) {
        internet.running = true;
        // Sets the phase at once, so the status line has text before the first report arrives.
        internet.progress.phase = InternetPhase::Opening;
    } else {
        error = started.error();
    }
}

// Returns true only when a local network session was revoked, which also resets and closes the
// panel. Any other outcome, a failed poll included, returns false and is read from the panel's
// state.
bool DeliveryPanel::tick(const DeliveryBackend* backend) {
    if (!open || backend == nullptr || error) return false;
    if (internet.running) {
        std::optional<InternetProgress> report = backend->internet_progress();
        if (!report) return false;
        const InternetPhase before = internet.progress.phase;
        // A report without a total keeps the known one: after a start with 12 frames, a reported 0
        // becomes 12 again.
        if (report->files_total == 0) report->files_total = internet.progress.files_total;
        internet.progress = std::move(*report);
        // Clears the code only on entry to the phase. Clearing it at every report would erase what
        // the user is typing.
        if (internet.progress.phase == InternetPhase::Confirm && before != InternetPhase::Confirm) {
            internet.typed_code.clear();
        }
        // The running flag stays set after the end, so the window keeps the internet view with its
        // final status until finish or a new start.
        if (terminal(internet.progress.phase)) {
            backend->stop_internet();
            finished = true;
        }
        return false;
    }
    if (finished || !running) return false;
    auto report = backend->progress();
    if (!report) {
        error = report.error();
        return false;
    }
    // A report that carries no session leaves the earlier one in place. The session is copied
    // before the report is moved from.
    if (report->session) session = report->session;
    progress = std::move(*report);
    // Relies on the order of LanStatus: the final statuses must be declared from Completed
    // onwards.
    if (progress.status >= LanStatus::Completed) {
        backend->stop();
        finished = true;
        if (progress.status == LanStatus::Revoked) {
            reset();
            return true;
        }
    }
    return false;
}

// An accepted code empties the field, while a refused one stays there to be corrected.
void DeliveryPanel::submit_internet_code(const DeliveryBackend* backend) {
    if (backend == nullptr) return;
    const std::string code(kavelon_base::trim_white_space(internet.typed_code));
    if (code.empty()) return;
    if (auto confirmed = backend->confirm_internet(code); confirmed) {
        internet.typed_code.clear();
    } else {
        // Goes into the progress and not into the panel's error, which would make tick stop
        // polling the transfer. The next report replaces it.
        internet.progress.error = confirmed.error();
    }
}

// A local session that tick has already ended is not stopped twice. Otherwise stop is called even
// if none was started, for example after a failed begin.
void DeliveryPanel::finish(const DeliveryBackend* backend) {
    if (backend != nullptr) {
        if (internet.running) {
            backend->stop_internet();
        } else if (!finished) {
            backend->stop();
        }
    }
    reset();
}

// Leaves the service address, token, invite code, folder and direction alone; only the state of a
// transfer and the typed code are cleared.
void DeliveryPanel::reset() {
    open = false;
    session.reset();
    progress = {};
    error.reset();
    finished = false;
    running = false;
    internet.running = false;
    internet.typed_code.clear();
    internet.progress = {};
}

// An error outranks any status. Without a session only the preparing text is possible, and the
// early return guards the reads of session in the switch.
std::string DeliveryPanel::status_text() const {
    if (error) return *error;
    if (!session) return progress.status == LanStatus::Preparing ? text(keys::preparing_the_transfer_dots) : std::string();
    switch (progress.status) {
        case LanStatus::Preparing:
            return text(keys::preparing_the_transfer_dots);
        case LanStatus::AwaitingPairing:
            return count_text(keys::waiting_for_a_device_files_arg0, session->total_files);
        case LanStatus::Paired:
            return i18n::tr_format(keys::arg0_delivered_arg1_of_arg2,
                                   {{"arg0", i18n::Arg::text(progress.device.value_or(std::string()))},
                                    {"arg1", count_arg(progress.delivered)},
                                    {"arg2", count_arg(session->total_files)}});
        case LanStatus::Completed:
            return count_text(keys::all_frames_delivered_arg0, progress.delivered);
        case LanStatus::Expired:
            return text(keys::the_transfer_session_expired);
        case LanStatus::Revoked:
            return text(keys::transfer_session_ended);
    }
    return {};
}

// The panel's error comes first, then the error of the transfer, then the text of the phase. A
// failed transfer that gives a reason therefore shows that reason and not the general text under
// Failed.
std::string DeliveryPanel::internet_status_text() const {
    if (error) return *error;
    const InternetProgress& p = internet.progress;
    if (p.error) return *p.error;
    const bool receiving = internet.direction == InternetDirection::Receive;
    switch (p.phase) {
        case InternetPhase::Idle:
            return {};
        case InternetPhase::Opening:
            return text(receiving ? keys::waiting_for_the_sender_dots
                                  : keys::preparing_the_frames_and_opening_the_session_dots);
        case InternetPhase::Invite:
            if (receiving) return text(keys::waiting_for_the_sender_dots);
            if (p.invite_code) {
                return i18n::tr_format(keys::invite_code_arg0_enter_it_on_the, {{"arg0", i18n::Arg::text(*p.invite_code)}});
            }
            return text(keys::waiting_for_the_other_device_to_connect_dots);
        case InternetPhase::Confirm:
            if (p.confirmation_code) {
                return i18n::tr_format(keys::the_other_screen_shows_arg0_type_it,
                                       {{"arg0", i18n::Arg::text(*p.confirmation_code)}});
            }
            return text(keys::waiting_for_the_other_device_to_connect_dots);
        case InternetPhase::Transferring:
            if (receiving) return count_text(keys::frames_received_arg0, p.files_done);
            return i18n::tr_format(keys::frames_sent_arg0_of_arg1,
                                   {{"arg0", count_arg(p.files_done)}, {"arg1", count_arg(p.files_total)}});
        case InternetPhase::Done:
            return count_text(receiving ? keys::done_arg0_frames_received : keys::done_arg0_frames_sent, p.files_done);
        case InternetPhase::Failed:
            return text(keys::the_internet_transfer_did_not_finish);
    }
    return {};
}

// Gives the mean rate, or nothing until both time and bytes are above zero, which also avoids a
// division by zero. For example, 3,145,728 bytes in 2 seconds make 1,572,864 bytes per second,
// shown as 1.5 in MiB; a rate of 1,048,575 is still shown in KiB.
std::optional<std::string> DeliveryPanel::speed_text() const {
    if (progress.elapsed_seconds == 0 || progress.delivered_bytes == 0) return std::nullopt;
    constexpr std::uint64_t KIB = 1024;
    constexpr std::uint64_t MIB = 1'048'576;
    const std::uint64_t rate = progress.delivered_bytes / progress.elapsed_seconds;
    if (rate <= MIB - 1) return i18n::tr_format(keys::speed_arg0_kib_s, {{"arg0", i18n::Arg::text(one_decimal(rate, KIB))}});
    return i18n::tr_format(keys::speed_arg0_mib_s, {{"arg0", i18n::Arg::text(one_decimal(rate, MIB))}});
}

}  // namespace kavelon_app
