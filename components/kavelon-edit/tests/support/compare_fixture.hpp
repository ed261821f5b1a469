#pragma once
// Frames, files, textures and a view whose worker channel the test holds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit::test {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_image::Rgba8Image;

inline Rgba8Image solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    Rgba8Image img;
    img.width = w;
    img.height = h;
    // Widened before multiplying, so the product isn't computed in 32 bits.
    img.pixels.resize(std::size_t{w} * h * 4);
    // Four bytes a pixel: byte 5, for example, is the second pixel's second channel and takes
    // `px[1]`.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = px[i % 4];
    return img;
}

inline void write_file(const std::filesystem::path& path, const kavelon_test::Bytes& bytes) {
    // Binary mode keeps the bytes as given; the stream closes on return, before a caller reads the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A JPEG of distinct pixels; with `orientation` an EXIF block recording it.
inline std::filesystem::path write_jpeg(const std::filesystem::path& path, int w, int h,
                                        std::uint16_t orientation = 0) {
    auto jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(w, h), w, h);
    // Zero means no EXIF block at all, not a block holding zero. The pixels are never turned, so
    // `w` and `h` are the stored size.
    if (orientation != 0) {
        jpeg = kavelon_test::jpeg_with_exif(
            jpeg,
            kavelon_test::ExifBuilder().shorts(kavelon_test::Ifd::Primary, 0x0112, {orientation}).build());
    }
    write_file(path, jpeg);
    return path;
}

// Counts immediate and delayed requests alike, ignoring the delay. The counter is atomic because a
// worker thread may raise it while the test reads it.
class CountingRepainter final : public kavelon_base::Repainter {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::duration<double>) override { ++repaints; }
    std::atomic<int> repaints{0};
};

// True once nobody holds the object any more, within a deadline that only
// guards against a hang.
template <class T>
bool released_soon(const std::weak_ptr<T>& watch) {
    // A weak pointer offers nothing to wait on, hence the polling; the steady clock keeps the
    // deadline unaffected by clock changes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!watch.expired()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Uploads get ids 1000, 1001 and so on, never reused, so an id in `released` points to one upload.
// Releasing only records the id, so a double release shows up as two entries.
class RecordingTextures final : public FrameTextures {
public:
    struct Upload {
        std::string name;
        TextureRef ref;
    };

    std::optional<TextureRef> upload(std::string_view name, const Rgba8Image& image) override {
        // A refused upload uses up no id and leaves no record.
        if (refuse) return std::nullopt;
        const TextureRef ref{next_id++, image.width, image.height};
        uploads.push_back({std::string(name), ref});
        return ref;
    }
    void release(const TextureRef& texture) override { released.push_back(texture.id); }

    bool refuse = false;
    std::uint64_t next_id = 1000;
    std::vector<Upload> uploads;
    std::vector<std::uint64_t> released;
};

// Ids and names differ only by index: a count of 2 gives `f0.jpg` and `f1.jpg`. The paths are
// placeholders; tests that decode need frames with real files.
inline std::vector<CompareFrame> frames(std::size_t count) {
    std::vector<CompareFrame> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        out.push_back({PhotoId("local:" + std::string(32, '0') + "/f" + n + ".jpg"), "f" + n + ".jpg",
                       "/nonexistent/f" + n + ".jpg"});
    }
    return out;
}

// A view whose render worker is the test: every command the view sends is
// read back with `sent`, and messages are put in with `reply`.
struct ProbedView {
    explicit ProbedView(std::size_t count, std::map<PhotoId, TextureRef> borrowed = {})
        : ProbedView(frames(count), std::move(borrowed)) {}

    explicit ProbedView(std::vector<CompareFrame> shown, std::map<PhotoId, TextureRef> borrowed = {}) {
        // Copied before `shown` is moved into the view below.
        for (const auto& f : shown) ids.push_back(f.id);
        textures = std::make_shared<RecordingTextures>();
        CompareServices services;
        services.textures = textures;
        // Captures `this`, so the object must stay at its address while the view may spawn. The
        // repainter and decoder are ignored, and a second spawn would replace the ends held from
        // the first.
        services.spawn = [this](std::shared_ptr<kavelon_base::Repainter>, render::DecodeFn) {
            auto [command_tx, command_rx] = kavelon_base::unbounded_channel<render::Command>();
            auto [message_tx, message_rx] = kavelon_base::unbounded_channel<render::Message>();
            worker_commands.emplace(std::move(command_rx));
            worker_messages.emplace(std::move(message_tx));
            return render::EngineChannels{std::move(command_tx), std::move(message_rx)};
        };
        view.emplace(std::move(shown), borrowed, std::move(services));
    }

    // Takes what is queued without waiting, and each command is returned once. Needs a worker to
    // have been spawned and `end_worker` not yet called.
    std::vector<render::Command> sent() {
        std::vector<render::Command> out;
        while (auto c = worker_commands->try_recv()) out.push_back(std::move(*c));
        return out;
    }
    // Photos of the render commands sent since the last call, in order.
    std::vector<std::size_t> rendered_frames() {
        // Uses up the other queued commands as well, so a test that needs those must call `sent`
        // instead. Renders of `ids[2]` then `ids[0]` give {2, 0}; repeats are kept, and a photo
        // not in `ids` adds nothing.
        std::vector<std::size_t> out;
        for (const auto& c : sent()) {
            const auto* r = std::get_if<render::Command::Render>(&c.value);
            if (!r) continue;
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == r->photo) out.push_back(i);
        }
        return out;
    }
    // The send result is dropped, so a reply after the view has closed its receiver is no test
    // failure. The view sees the message when it next polls.
    void reply(render::Message message) { (void)worker_messages->send(std::move(message)); }
    // The worker goes away.
    void end_worker() {
        // Destroying both ends disconnects the view in both directions; `sent` and `reply` can't
        // be used afterwards.
        worker_messages.reset();
        worker_commands.reset();
    }

    Comparison& operator*() { return *view; }
    Comparison* operator->() { return &*view; }

    std::shared_ptr<RecordingTextures> textures;
    std::optional<kavelon_base::Receiver<render::Command>> worker_commands;
    std::optional<kavelon_base::Sender<render::Message>> worker_messages;
    // Declared after the channel ends, so it is destroyed before them and never sees the worker
    // vanish during its own teardown.
    std::optional<Comparison> view;
    std::vector<PhotoId> ids;  // of the frames shown at the start
};

// Polls until `done` holds; fails the test after a generous deadline, which
// only guards against a hang.
inline bool poll_until(Comparison& view, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polling comes before the check, so the view is polled at least once even if `done`
        // already holds.
        view.poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Only reported to the caller, which has to assert on the result.
    return false;
}

// Other fields keep their defaults, so two such recipes differ in exposure alone.
inline EditRecipe exposure(float value) {
    EditRecipe r;
    r.exposure = value;
    return r;
}

}  // namespace kavelon_edit::test
