
/*
 * Checks the image pipeline on real files: a generated PNG is written, decoded, shrunk to a WebP
 * preview, edited and exported, and a fixture's EXIF data is read. The steps share one State,
 * where decoding fills the image that preview and recipe need, and the recipe fills the one that
 * export needs. A step whose input is missing fails with its own message instead of stopping the
 * run. The files live in a temporary work folder that is removed at the end.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "kavelon_desktop/self_test_pipeline.hpp"
#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_image/metadata.hpp"
#include "self_test/codec.hpp"
#include "self_test/pipeline_steps.hpp"

namespace kavelon_desktop::pipeline {

namespace fs = std::filesystem;
using kavelon_image::Rgba8Image;

namespace {

constexpr std::string_view SOURCE_FILE = "source.png";
constexpr std::string_view PREVIEW_FILE = "preview.webp";
constexpr std::string_view EXPORT_FILE = "source-edited.png";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The codec's error for a file that has no folder to live in.
std::string missing_folder_error(const State& state) {
    return state.work.error.empty() ? std::string("no work folder") : state.work.error;
}

}  // namespace

// Returns a folder with either a path or an error text, never both. A failure here does not end
// the run; each step that needs a file reports this error.
WorkFolder WorkFolder::create(std::uint64_t run_id) {
    WorkFolder folder;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        folder.error = ec.message();
        return folder;
    }
    std::string pattern =
        (tmp / fmt::format("kavelon-self-test-{}-{}-XXXXXX", static_cast<long>(::getpid()), run_id)).string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and afterwards the pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        folder.error = std::strerror(errno);
        return folder;
    }
    folder.path = fs::path(pattern);
    return folder;
}

void WorkFolder::remove() const {
    if (!path) return;
    std::error_code ec;
    fs::remove_all(*path, ec);
}

std::optional<fs::path> WorkFolder::file(std::string_view name) const {
    if (!path) return std::nullopt;
    return *path / name;
}

fs::path exif_fixture(const fs::path& fixture_root) {
    return fixture_root / "fixtures" / "images" / "exif-datetime-original.jpg";
}

// Fills an RGB gradient whose values depend only on x and y, so the content is the same on each
// run. Blue wraps at 256: x + y = 300 gives 44.
StepResult write_test_image(State& state) {
    std::vector<std::uint8_t> rgb(std::size_t{SOURCE_WIDTH} * SOURCE_HEIGHT * 3);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < SOURCE_HEIGHT; ++y) {
        for (std::uint32_t x = 0; x < SOURCE_WIDTH; ++x) {
            rgb[i++] = static_cast<std::uint8_t>(x % 256);
            rgb[i++] = static_cast<std::uint8_t>(y);
            rgb[i++] = static_cast<std::uint8_t>((x + y) % 256);
        }
    }
    const auto path = state.work.file(SOURCE_FILE);
    if (!path) return fail(fmt::format("could not write the test image: {}", missing_folder_error(state)));
    if (auto saved = self_test_codec::save(*path, SOURCE_WIDTH, SOURCE_HEIGHT, 3, rgb); !saved) {
        return fail(fmt::format("could not write the test image: {}", saved.error()));
    }
    // Saving without an error is not taken as proof; the file must also exist on disk and have
    // content.
    std::error_code ec;
    const auto size = fs::file_size(*path, ec);
    if (ec || size == 0) return fail("the generated test image is empty");
    return {};
}

StepResult decode_test_image(State& state) {
    const auto path = state.work.file(SOURCE_FILE);
    if (!path) return fail(fmt::format("decode failed: {}", missing_folder_error(state)));
    auto image = self_test_codec::open(*path);
    if (!image) return fail(fmt::format("decode failed: {}", image.error()));
    if (image->width != SOURCE_WIDTH || image->height != SOURCE_HEIGHT) {
        return fail(fmt::format("decoded {}x{}, expected {}x{}", image->width, image->height, SOURCE_WIDTH,
                                SOURCE_HEIGHT));
    }
    // Stored only after the size check, so later steps never work on an image of the wrong size.
    state.decoded = std::move(*image);
    return {};
}

// The preview is read back from disk and only its dimensions are compared, not its pixels. Nothing
// is put into the state, so a failure here does not affect the recipe or export steps.
StepResult build_preview(State& state) {
    if (!state.decoded) return fail("no decoded image to build a preview from");
    const Rgba8Image preview = Rgba8Image::resized(*state.decoded, PREVIEW_WIDTH, PREVIEW_HEIGHT);
    const auto path = state.work.file(PREVIEW_FILE);
    if (!path) return fail(fmt::format("WebP encode failed: {}", missing_folder_error(state)));
    if (auto saved = self_test_codec::save(*path, preview); !saved) {
        return fail(fmt::format("WebP encode failed: {}", saved.error()));
    }
    // Reading the file again tests the decoder as well as the encoder.
    auto reread = self_test_codec::open(*path);
    if (!reread) return fail(fmt::format("WebP decode failed: {}", reread.error()));
    if (reread->width != PREVIEW_WIDTH || reread->height != PREVIEW_HEIGHT) {
        return fail(fmt::format("preview decoded {}x{}, expected {}x{}", reread->width, reread->height,
                                PREVIEW_WIDTH, PREVIEW_HEIGHT));
    }
    return {};
}

StepResult apply_recipe(State& state) {
    if (!state.decoded) return fail("no decoded image to edit");
    kavelon_domain::EditRecipe recipe;
    // Only brightness is set, so the edited image is expected to keep the source dimensions, which
    // the export step checks.
    recipe.brightness = 0.4f;
    Rgba8Image edited = Rgba8Image::apply(*state.decoded, recipe);
    // The whole buffers are compared, so a single differing byte is enough to pass.
    if (edited.pixels == state.decoded->pixels) return fail("the edit recipe changed no pixel");
    state.edited = std::move(edited);
    return {};
}

// Writes the edited image under a name of its own, leaving the source file as it was, then reads
// it back and compares the size with the source.
StepResult export_edited(State& state) {
    if (!state.edited) return fail("no edited image to export");
    const auto path = state.work.file(EXPORT_FILE);
    if (!path) return fail(fmt::format("export failed: {}", missing_folder_error(state)));
    if (auto saved = self_test_codec::save(*path, *state.edited); !saved) {
        return fail(fmt::format("export failed: {}", saved.error()));
    }
    auto reread = self_test_codec::open(*path);
    if (!reread) return fail(fmt::format("export re-read failed: {}", reread.error()));
    if (reread->width != SOURCE_WIDTH || reread->height != SOURCE_HEIGHT) {
        return fail(fmt::format("exported {}x{}, expected {}x{}", reread->width, reread->height, SOURCE_WIDTH,
                                SOURCE_HEIGHT));
    }
    return {};
}

// Needs no work folder and no State, only the fixture. It passes when a capture date is found and
// the summary holds at least something.
StepResult read_exif(const fs::path& fixture) {
    namespace md = kavelon_image::metadata;
    auto prefix = md::read_metadata_prefix(fixture);
    if (!prefix) return fail(fmt::format("could not read EXIF: {}", prefix.error().message()));
    auto taken = kavelon_image::exif::capture_date(std::span<const std::uint8_t>(*prefix));
    // The larger read is tried only if the first one filled its kPrefixBytes. A shorter prefix is
    // taken as the whole file, where reading more would bring nothing new.
    if (!taken && prefix->size() >= md::kPrefixBytes) {
        auto whole = md::read_file_head(fixture, md::kFallbackBytes);
        if (!whole) return fail(fmt::format("could not read EXIF: {}", whole.error().message()));
        taken = kavelon_image::exif::capture_date(std::span<const std::uint8_t>(*whole));
    }
    if (!taken) return fail("the fixture carries no readable capture date");
    auto summary = kavelon_image::exif::summary_from_path(fixture);
    if (!summary) return fail(fmt::format("could not read the EXIF summary: {}", summary.error().message()));
    if (summary->is_empty()) return fail("the EXIF summary is empty");
    return {};
}

void run(Recorder& recorder, const fs::path& fixture_root) {
    namespace keys = i18n::keys;
    // The counter gives each run in this process its own number, which goes into the folder name
    // along with the process id.
    State state{WorkFolder::create(RUN_ID.fetch_add(1)), {}, {}};

    // The state is captured by reference, which works because Recorder::step calls the check
    // before it returns.
    auto add = [&](std::string_view id, i18n::Key key, StepResult (*check)(State&)) {
        recorder.step(id, std::string(i18n::tr(key)), [&state, check] { return check(state); });
    };
    add("pipeline-write", keys::check_write_a_test_image, write_test_image);
    add("pipeline-decode", keys::check_decode_an_image, decode_test_image);
    add("pipeline-preview", keys::check_preview_cache_webp, build_preview);
    add("pipeline-recipe", keys::check_apply_an_edit_recipe, apply_recipe);
    add("pipeline-export", keys::check_export_an_image, export_edited);

    const fs::path fixture = exif_fixture(fixture_root);
    // Without the fixture the EXIF step is left out of the report rather than recorded as failed.
    std::error_code ec;
    if (fs::is_regular_file(fixture, ec)) {
        recorder.step("pipeline-exif", std::string(i18n::tr(keys::check_read_exif)),
                      [&fixture] { return read_exif(fixture); });
    }
    // The work folder has no destructor that deletes it, so the removal must be called here, after
    // the last step that uses its files.
    state.work.remove();
}

}  // namespace kavelon_desktop::pipeline

