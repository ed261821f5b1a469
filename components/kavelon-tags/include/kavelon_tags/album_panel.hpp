#pragma once
// The Disk album window's state and its one worker: the name and folder
// fields, the frames to copy, the window's error line. The worker outlives
// a closed window, and its answer is still taken by `poll`. UI thread only.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_tags/album_backend.hpp"

namespace kavelon_tags {

using AlbumResult = std::expected<AlbumOutcome, std::string>;
// What the window tells of a finished worker; the error is its own line.
using AlbumAnswer = std::expected<AlbumOutcome, i18n::Message>;

class AlbumPanel {
public:
    // Runs a job on some background thread; by default a detached one.
    using Spawn = std::function<void(std::function<void()>)>;
    using Repaint = std::function<void()>;

    explicit AlbumPanel(Spawn spawn = {});

    std::string name;
    std::string folder;  // the Disk folder the album is made in
    std::vector<AlbumFrame> frames;
    std::optional<i18n::Message> error;
    bool open = false;

    // Opens the window on new fields and clears the error; a running worker
    // is left alone.
    void show(std::string folder_text, std::vector<AlbumFrame> chosen, std::string suggested_name);
    [[nodiscard]] bool running() const { return answers_.has_value(); }
    // The fields would pass `begin`, and no worker runs.
    [[nodiscard]] bool can_create() const;
    // Checks the fields and starts the worker; the refusal text otherwise,
    // also kept as the window's error.
    std::optional<i18n::Message> begin(std::shared_ptr<AlbumBackend> backend, Repaint repaint);
    // Once per frame: the worker's answer once it is there. An error comes
    // back as the window's "Failed to create the album" text.
    std::optional<AlbumAnswer> poll();
    // The name the running or last worker was given.
    [[nodiscard]] const std::string& started_name() const { return started_name_; }

private:
    Spawn spawn_;
    std::optional<kavelon_base::Receiver<AlbumResult>> answers_;
    std::string started_name_;
};

}  // namespace kavelon_tags
