#pragma once
// The headless scenario's user actions over one application object, each
// checked against the state it leaves; run() calls them in order, so each
// sees what the ones before it did.

#include <filesystem>
#include <span>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_desktop/self_test.hpp"
#include "kavelon_ui/headless.hpp"

namespace kavelon_desktop::self_test {

struct Scenario {
    explicit Scenario(std::span<const std::filesystem::path> images);

    // The toolkit context outlives the application: the comparison frees
    // its textures through it.
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app;
    std::vector<std::filesystem::path> images;
    std::vector<kavelon_domain::PhotoId> ids;  // the file names, in list order
};

StepResult check_construct(Scenario& s);
StepResult install_gallery(Scenario& s);
StepResult select_frames(Scenario& s);
StepResult start_comparison(Scenario& s);
StepResult sync_crop(Scenario& s);
StepResult sync_edit(Scenario& s);
StepResult mark_reject(Scenario& s);
StepResult review_deletion(Scenario& s);
StepResult create_tag(Scenario& s);
StepResult escape_closes_review(Scenario& s);

// The ten steps into `recorder`, in their fixed order.
void run_scenario(Scenario& s, Recorder& recorder);

}  // namespace kavelon_desktop::self_test
