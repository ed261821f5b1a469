
#include <chrono>
#include <iostream>

#include "kavelon_desktop/self_test.hpp"
#include "kavelon_desktop/self_test_images.hpp"
#include "kavelon_desktop/self_test_pipeline.hpp"

namespace kavelon_desktop {

namespace self_test {

SelfTestReport run(std::span<const std::filesystem::path> images) {
    const auto start = std::chrono::steady_clock::now();
    Recorder recorder;
    // The scenario steps over the application object join here, before the
    // pipeline checks, once that object exists.
    static_cast<void>(images);
    pipeline::run(recorder, self_test_source_root());
    return SelfTestReport::of_this_build(recorder.take_steps(),
                                         elapsed_ms(start, std::chrono::steady_clock::now()));
}

}  // namespace self_test

int run_headless_self_test(std::span<const std::string> args) {
    const PathList images = resolve_headless_self_test_images(self_test_images_path(args));
    if (images.empty()) std::cerr << NO_SELF_TEST_IMAGES_MESSAGE << std::flush;
    const SelfTestReport report = self_test::run(images);
    return finish_self_test(report, HEADLESS_REPORT_STEM);
}

}  // namespace kavelon_desktop

