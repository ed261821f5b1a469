#include "kavelon_tags/album_panel.hpp"

#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

namespace {

namespace k = i18n::keys;

void spawn_detached(std::function<void()> job) { (void)kavelon_base::worker::spawn(std::move(job)); }

std::string failed(std::string_view why) {
    return i18n::tr_format(k::failed_to_create_the_album_error, {{"error", i18n::Arg::text(why)}});
}

}  // namespace

AlbumPanel::AlbumPanel(Spawn spawn) : spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

void AlbumPanel::show(std::string folder_text, std::vector<AlbumFrame> chosen, std::string suggested_name) {
    open = true;
    name = std::move(suggested_name);
    folder = std::move(folder_text);
    frames = std::move(chosen);
    error.reset();
}

bool AlbumPanel::can_create() const {
    return !frames.empty() && !running() && RemotePath::parse(folder) && AlbumName::parse(name);
}

std::optional<std::string> AlbumPanel::begin(std::shared_ptr<AlbumBackend> backend, Repaint repaint) {
    if (running()) return std::nullopt;  // one worker per panel
    auto place = RemotePath::parse(folder);
    auto album = AlbumName::parse(name);
    if (!place || !album) {
        error = std::string(i18n::tr(k::check_the_album_name_and_the_disk));
    } else if (frames.empty()) {
        error = std::string(i18n::tr(k::select_frames_for_the_album));
    } else if (!backend) {
        error = std::string(i18n::tr(k::albums_are_available_for_the_yandex_disk));
    } else {
        error.reset();
    }
    if (error) return error;
    auto [sender, receiver] = kavelon_base::unbounded_channel<AlbumResult>();
    answers_.emplace(std::move(receiver));
    started_name_ = album->text();
    // The worker's texts come in the language the user reads.
    spawn_([tx = std::move(sender), backend = std::move(backend), album = std::move(*album),
            place = std::move(*place), frames = frames, repaint = std::move(repaint),
            lang = i18n::current_lang()]() mutable {
        i18n::set_current_lang(lang);
        if (tx.send(backend->create_album(album, place, frames)) && repaint) repaint();
    });
    return std::nullopt;
}

std::optional<AlbumResult> AlbumPanel::poll() {
    if (!answers_) return std::nullopt;
    auto got = answers_->try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    answers_.reset();
    if (!got) {
        error = failed(i18n::tr(k::no_response_from_the_service));
        return AlbumResult(std::unexpected(*error));
    }
    if (!*got) {
        error = failed(got->error());
        return AlbumResult(std::unexpected(*error));
    }
    return std::move(*got);
}

}  // namespace kavelon_tags
