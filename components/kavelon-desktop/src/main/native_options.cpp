/*
 * Puts together the window's title, icon, renderer and the file that keeps its state. The state
 * file is tried by opening it for writing; if that fails, persistence is turned off with a warning
 * and the start goes on. Without a data folder the trial is skipped and the persistence settings
 * keep their defaults.
 */
#include "kavelon_desktop/native_options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <stb_image.h>

#include "kavelon_app/embedded.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_storage/location.hpp"

namespace kavelon_desktop {

std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png) {
    // stb_image takes the length as an `int`, so a larger size would not fit.
    if (png.empty() || png.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The last argument asks for four channels whatever the file holds, so a 32x32 icon always
    // gives 32 * 32 * 4 = 4096 bytes. `channels` only receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    IconImage icon{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
    stbi_image_free(pixels);
    return icon;
}

NativeOptions native_options(Renderer renderer, const std::optional<std::filesystem::path>& data_dir) {
    NativeOptions options;
    options.title = "Kavelon " + std::string(PROGRAM_VERSION);
    options.icon = decode_icon(kavelon_app::embedded::logo_png());
    options.renderer = renderer;
    if (data_dir) {
        const std::filesystem::path file = *data_dir / WINDOW_STATE_FILE;
        std::error_code ec;
        // The error code is not examined: a folder that could not be made shows up as a failed
        // open below.
        std::filesystem::create_directories(file.parent_path(), ec);
        // Non-blocking: a FIFO in the file's place would wait for a reader.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        // The open is only a trial. It may leave a new empty file, but without O_TRUNC an existing
        // state is kept.
        if (fd >= 0) {
            ::close(fd);
            options.persistence_path = file;
        } else {
            options.persist_window = false;
            // A token stands for the path: log records carry no paths.
            LOG_WARN("kavelon", "состояние окна не сохранится: каталог данных недоступен для записи ({})",
                     kavelon_domain::photo_key::path_token(file));
        }
    }
    return options;
}

NativeOptions native_options(Renderer renderer) {
    return native_options(renderer, kavelon_storage::location::default_data_dir());
}

}  // namespace kavelon_desktop
