/*
 * Creates one album at a time without blocking the window. show fills the fields, begin checks
 * them and hands a copy of the frames to a worker, and poll takes the worker's single answer on a
 * later frame. The receiver in answers_ is kept from begin until poll gets an answer or finds the
 * channel closed. Refusals and failures both end up in error.
 */
#include "kavelon_tags/album_panel.hpp"

#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

namespace {

namespace k = i18n::keys;

void spawn_detached(std::function<void()> job) { (void)kavelon_base::worker::spawn(std::move(job)); }

i18n::Message failed(i18n::Arg why) { return i18n::Message(k::failed_to_create_the_album_error, {{"error", std::move(why)}}); }

}  // namespace

AlbumPanel::AlbumPanel(Spawn spawn) : spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

// Leaves a running worker alone, so its answer still arrives through poll after the fields have
// been replaced.
void AlbumPanel::show(std::string folder_text, std::vector<AlbumFrame> chosen, std::string suggested_name) {
    open = true;
    name = std::move(suggested_name);
    folder = std::move(folder_text);
    frames = std::move(chosen);
    error.reset();
}

// Does not know the backend; begin checks that itself and repeats the other checks.
bool AlbumPanel::can_create() const {
    return !frames.empty() && !running() && RemotePath::parse(folder) && AlbumName::parse(name);
}

std::optional<i18n::Message> AlbumPanel::begin(std::shared_ptr<AlbumBackend> backend, Repaint repaint) {
    if (running()) return std::nullopt;  // one worker per panel
    auto place = RemotePath::parse(folder);
    auto album = AlbumName::parse(name);
    if (!place || !album) {
        error = i18n::Message(k::check_the_album_name_and_the_disk);
    } else if (frames.empty()) {
        error = i18n::Message(k::select_frames_for_the_album);
    } else if (!backend) {
        error = i18n::Message(k::albums_are_available_for_the_yandex_disk);
    } else {
        error.reset();
    }
    // Every branch above sets or clears error, so what is returned here belongs to this call and
    // not to an earlier one.
    if (error) return error;
    auto [sender, receiver] = kavelon_base::unbounded_channel<AlbumResult>();
    answers_.emplace(std::move(receiver));
    // Copied before album is moved into the job below.
    started_name_ = album->text();
    // The worker's texts come in the language the user reads.
    spawn_([tx = std::move(sender), backend = std::move(backend), album = std::move(*album),
            place = std::move(*place), frames = frames, repaint = std::move(repaint),
            lang = i18n::current_lang()]() mutable {
        i18n::set_current_lang(lang);
        // The answer is sent before repaint is called, so the frame it wakes can find it.
        if (tx.send(backend->create_album(album, place, frames)) && repaint) repaint();
    });
    return std::nullopt;
}

std::optional<AlbumAnswer> AlbumPanel::poll() {
    if (!answers_) return std::nullopt;
    auto got = answers_->try_recv();
    // Empty means the worker is still busy; any other error means the channel closed without an
    // answer.
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    answers_.reset();
    if (!got) {
        error = failed(i18n::Arg::said(i18n::Message(k::no_response_from_the_service)));
        return AlbumAnswer(std::unexpected(*error));
    }
    if (!*got) {
        error = failed(i18n::Arg::text(got->error()));
        return AlbumAnswer(std::unexpected(*error));
    }
    return AlbumAnswer(std::move(**got));
}

}  // namespace kavelon_tags
