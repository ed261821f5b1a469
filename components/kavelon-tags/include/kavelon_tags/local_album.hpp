#pragma once
// The local album: a new folder, made under a chosen parent, that receives
// copies of the chosen frames. The folder is made on a worker, never on the
// UI thread; the copying belongs to the routing copy. UI thread only.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_tags {

struct LocalAlbumDraft {
    std::string name;
    std::string parent;  // display text of the parent folder
    std::vector<kavelon_domain::PhotoId> frames;
    bool open = false;

    // The parent joined with the validated name; none for an invalid name
    // or a parent that is blank or not absolute (a relative one would land
    // wherever the program happens to run).
    [[nodiscard]] std::optional<std::filesystem::path> destination() const;
};

// The capture day as "YYYY-MM-DD" (UTC, days rounded towards the past).
[[nodiscard]] std::string album_day_name(kavelon_domain::Timestamp taken);

// Makes one album folder with its missing parents on a worker.
class AlbumFolderMaker {
public:
    using Spawn = std::function<void(std::function<void()>)>;
    using Repaint = std::function<void()>;
    using Made = std::expected<std::filesystem::path, std::string>;  // the folder, or the system's text

    explicit AlbumFolderMaker(Spawn spawn = {});

    [[nodiscard]] bool running() const { return answer_.has_value(); }
    // Ignored while one runs.
    void begin(std::filesystem::path folder, Repaint repaint);
    // Once per frame; the answer once it is there.
    std::optional<Made> poll();
    // The folder may still be made; its answer is dropped.
    void forget() { answer_.reset(); }

private:
    Spawn spawn_;
    std::optional<kavelon_base::Receiver<Made>> answer_;
};

}  // namespace kavelon_tags
