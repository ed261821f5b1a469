#pragma once
// A small gallery for the key and bar tests, a settings fake that keeps
// every write with its text, and a headless frame that runs one step.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gallery_support.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace app_test {

// Every write in order as "key=text"; reads find nothing.
class RecordingSettings final : public kavelon_settings::SettingsBackend {
public:
    explicit RecordingSettings(std::shared_ptr<std::vector<std::string>> writes) : writes_(std::move(writes)) {}
    std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
        return std::optional<std::string>{};
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        writes_->push_back(std::string(key) + "=" + std::string(value));
        return {};
    }

private:
    std::shared_ptr<std::vector<std::string>> writes_;
};

// A small grey frame: what the comparison decodes when a test starts one.
inline kavelon_image::Rgba8Image grey_frame(const std::filesystem::path& = {}) {
    kavelon_image::Rgba8Image image;
    image.width = 4;
    image.height = 4;
    image.pixels.assign(4 * 4 * 4, 100);
    return image;
}

inline constexpr kavelon_ui::Modifiers NO_MODS{};
inline constexpr kavelon_ui::Modifiers CTRL{true, false, false, true};
inline constexpr kavelon_ui::Modifiers SHIFT{false, true, false, false};

// Ten frames f0 … f9 in the gallery, the gallery the central view, and
// settings that record their writes.
class KeysFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->backends.settings.attach(std::make_unique<RecordingSettings>(writes));
        app->install_gallery(ten_frames());
        app->gallery.scroll_target.reset();
    }

    static Gallery ten_frames() {
        Gallery g;
        for (int i = 0; i < 10; ++i) {
            const std::string id = "f" + std::to_string(i);
            g.items.push_back(make_item({id.c_str(), nullptr, 1'000 * i}));
        }
        return g;
    }
    [[nodiscard]] PhotoId id_at(std::size_t i) const { return app->gallery.gallery->items[i].id; }

    // The chord's key pressed with its modifiers in the next step.
    void press(kavelon_ui::Key key, kavelon_ui::Modifiers mods = NO_MODS) {
        ui.hold(mods);
        ui.press(key);
        ui.hold(NO_MODS);
    }
    // One headless frame that runs the global keys, then the gallery's.
    void step() {
        time_ += 1.0 / 60.0;
        ui.set_time(time_);
        ui.frame([&] {
            app->handle_global_keys(ui);
            app->handle_gallery_and_viewer_keys(ui);
        });
    }
    std::vector<std::string> take_writes() { return std::exchange(*writes, {}); }

    std::shared_ptr<std::vector<std::string>> writes = std::make_shared<std::vector<std::string>>();
};

}  // namespace app_test
