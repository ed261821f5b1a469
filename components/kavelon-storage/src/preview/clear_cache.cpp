/*
 * Empties the preview cache under a data directory and describes the result in a message for the
 * user. Each failure, from an unset directory to an index that does not open, comes back as text.
 */
#include "kavelon_storage/clear_cache.hpp"

#include <fmt/format.h>

#include "kavelon_storage/preview_cache.hpp"

namespace kavelon_storage {

std::string clear_preview_store(const std::optional<std::filesystem::path>& data_dir,
                                const std::function<std::string(const std::filesystem::path&)>& display) {
    if (!data_dir) return "Kavelon: каталог данных не определён, кэш превью не очищен.";
    const std::filesystem::path files_dir = *data_dir / "previews";
    // open() creates a missing index and folder, so clearing where no cache existed reports 0
    // files. An index of a newer format fails here, before anything is deleted.
    auto cache = PreviewCache::open(*data_dir / "previews.db", files_dir);
    if (!cache) return fmt::format("Kavelon: не удалось открыть кэш превью: {}", cache.error().display());
    auto cleared = cache->clear_all();
    if (!cleared) return fmt::format("Kavelon: не удалось очистить кэш превью: {}", cleared.error().display());
    if (cleared->failed == 0) {
        return fmt::format("Kavelon: кэш превью очищен: удалено файлов {} ({})", cleared->removed, display(files_dir));
    }
    return fmt::format("Kavelon: кэш превью очищен частично: удалено файлов {}, не удалось удалить {} ({})",
                       cleared->removed, cleared->failed, display(files_dir));
}

}  // namespace kavelon_storage
