/*
 * Runs the self-test without a window: ten scenario steps on one application object, then the
 * image pipeline checks, all recorded by one Recorder. The recorded steps become a report, and
 * finishing that report yields the process exit code.
 */
#include <array>
#include <chrono>
#include <iostream>

#include "kavelon_desktop/self_test.hpp"
#include "kavelon_desktop/self_test_images.hpp"
#include "kavelon_desktop/self_test_pipeline.hpp"
#include "kavelon_i18n/keys.hpp"
#include "self_test/scenario.hpp"

namespace kavelon_desktop {

namespace self_test {

namespace {

namespace keys = i18n::keys;

struct ScenarioStep {
    std::string_view id;
    i18n::Key description;
    StepResult (*action)(Scenario&);
};

// The order matters: each step works on what earlier ones left in the Scenario. Cropping needs the
// comparison that was started, and the Escape step needs the review still open.
constexpr std::array<ScenarioStep, 10> SCENARIO = {{
    {"construct", keys::check_application_start_up, check_construct},
    {"install-gallery", keys::check_gallery_is_installed, install_gallery},
    {"select-frames", keys::check_2_4_frames_selected, select_frames},
    {"start-comparison", keys::check_comparison_starts, start_comparison},
    {"sync-crop", keys::check_synchronous_crop, sync_crop},
    {"sync-edit", keys::check_synchronous_edit, sync_edit},
    {"mark-reject", keys::check_reject_mark, mark_reject},
    {"review-deletion", keys::check_deletion_review_opens, review_deletion},
    {"create-tag", keys::check_tag_creation, create_tag},
    {"escape-closes-review", keys::check_escape_closes_the_top_window, escape_closes_review},
}};

}  // namespace

// A failed step does not end the loop; later steps still run and report their own failures.
void run_scenario(Scenario& s, Recorder& recorder) {
    for (const ScenarioStep& step : SCENARIO) {
        recorder.step(step.id, std::string(i18n::tr(step.description)), [&] { return step.action(s); });
    }
}

// The total time covers building the Scenario as well as the steps.
SelfTestReport run(std::span<const std::filesystem::path> images) {
    const auto start = std::chrono::steady_clock::now();
    Recorder recorder;
    Scenario scenario(images);
    run_scenario(scenario, recorder);
    pipeline::run(recorder, self_test_source_root());
    // The application goes after the report is taken, as at shut-down.
    return SelfTestReport::of_this_build(recorder.take_steps(),
                                         elapsed_ms(start, std::chrono::steady_clock::now()));
}

}  // namespace self_test

int run_headless_self_test(std::span<const std::string> args) {
    const PathList images = resolve_headless_self_test_images(self_test_images_path(args));
    // An empty list only warns here; the run goes on and the install-gallery step fails, so the
    // exit code is 1.
    if (images.empty()) std::cerr << NO_SELF_TEST_IMAGES_MESSAGE << std::flush;
    const SelfTestReport report = self_test::run(images);
    return finish_self_test(report, HEADLESS_REPORT_STEM);
}

}  // namespace kavelon_desktop
