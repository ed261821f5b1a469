#pragma once
// The compare view's render worker: one detached thread per view that
// decodes each frame once into a working image fitting 2560 x 2560 and
// renders recipes, difference and publication previews from it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_edit/render/commands.hpp"

namespace kavelon_edit::render {

// Long side of every working image.
inline constexpr std::uint32_t kWorkingSide = 2560;

// Decodes one frame for the worker: the working image, or a text for the
// user in the calling thread's language.
using DecodeFn =
    std::function<std::expected<kavelon_image::Rgba8Image, std::string>(const std::filesystem::path&)>;

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The size that fits `bound` x `bound` keeping the aspect ratio, reached by
// shrinking or enlarging: each side scaled by the smaller of bound / width
// and bound / height and rounded, at least 1. A zero side stays as it is.
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound = kWorkingSide);

// The upright frame of a local file, fitted to the working size.
std::expected<kavelon_image::Rgba8Image, std::string> decode_preview(const std::filesystem::path& path);

struct RenderResult {
    kavelon_image::Rgba8Image image;
    bool difference = false;
    std::unique_ptr<Histograms> histograms;
};

// One render job on a decoded frame. `frames` holds every decoded frame of
// the view (the reference of a difference job is looked up there); none
// when that reference is not decoded.
std::optional<RenderResult> render_one(
    const kavelon_domain::EditRecipe& recipe, const RenderJob& job, const kavelon_image::Rgba8Image& frame,
    const std::map<kavelon_domain::PhotoId, kavelon_image::Rgba8Image>& frames);

// The worker's state; belongs to the worker thread alone.
class RenderEngine {
public:
    explicit RenderEngine(DecodeFn decode = decode_preview) : decode_(std::move(decode)) {}

    // Runs one batch: only the newest request per photo is rendered.
    // False as soon as a message cannot be delivered (the view is gone).
    bool process(std::vector<Command> batch, kavelon_base::Sender<Message>& messages);

    const std::map<kavelon_domain::PhotoId, kavelon_image::Rgba8Image>& frames() const { return frames_; }

private:
    bool decode_loads(const std::map<kavelon_domain::PhotoId, Command::Load>& loads,
                      std::map<kavelon_domain::PhotoId, Command::Render>& renders,
                      kavelon_base::Sender<Message>& messages);
    bool propose_enhancements(const std::map<kavelon_domain::PhotoId, Command::Render>& renders,
                              kavelon_base::Sender<Message>& messages);
    bool render_all(const std::map<kavelon_domain::PhotoId, Command::Render>& renders,
                    kavelon_base::Sender<Message>& messages) const;

    DecodeFn decode_;
    std::map<kavelon_domain::PhotoId, kavelon_image::Rgba8Image> frames_;
    std::map<kavelon_domain::PhotoId, kavelon_domain::EditRecipe> auto_enhance_;
};

struct EngineChannels {
    kavelon_base::Sender<Command> commands;
    kavelon_base::Receiver<Message> messages;
};

// Starts the worker on a detached thread that nobody joins. It ends once
// every command sender is gone or the message receiver is dropped, and asks
// for a repaint after each batch. When no thread can be started both
// channel ends come back already closed.
EngineChannels spawn_engine(std::shared_ptr<kavelon_base::Repainter> repaint,
                            DecodeFn decode = decode_preview);

// How a view starts its worker; tests put a channel of their own in.
using SpawnFn = std::function<EngineChannels(std::shared_ptr<kavelon_base::Repainter>, DecodeFn)>;

// Processors this program may run on; 1 when that cannot be read.
unsigned available_processors();

}  // namespace kavelon_edit::render
