// The key-binding query that every view asks dozens of times per frame.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "kavelon_settings/key_bindings.hpp"

namespace {

namespace ks = kavelon_settings;

// Five user overrides, none of them at the front of the list for the
// actions asked most.
ks::KeyBindings five_overrides() {
    ks::KeyBindings b;
    b.set_slot(ks::Action::CompareRedo, 1, ks::Slot::Chord(ks::ctrl(ks::Key::K)));
    b.set_slot(ks::Action::GalleryMarkRejected, 0, ks::Slot::Cleared);
    b.set_slot(ks::Action::ViewerFit, 0, ks::Slot::Chord(ks::chord(ks::Key::Num0)));
    b.set_slot(ks::Action::GlobalDemoTour, 0, ks::Slot::Chord(ks::ctrl_shift(ks::Key::D)));
    b.set_slot(ks::Action::GallerySelect, 1, ks::Slot::Chord(ks::shift(ks::Key::Space)));
    return b;
}

// A busy frame: ten presses, auto-repeats among them, none of them a chord
// of most actions.
std::vector<ks::KeyPress> ten_presses() {
    const std::array<ks::Key, 10> keys{ks::Key::ArrowRight, ks::Key::ArrowRight, ks::Key::ArrowRight, ks::Key::J,
                                       ks::Key::Num4,       ks::Key::Unlisted,   ks::Key::L,          ks::Key::Tab,
                                       ks::Key::ArrowRight, ks::Key::M};
    std::vector<ks::KeyPress> out;
    for (std::size_t i = 0; i < keys.size(); ++i) out.push_back({keys[i], {}, i % 3 != 0});
    return out;
}

// One iteration asks about one action, all actions in turn: the time per
// iteration is the cost of one call.
void BM_PressedPerCall(benchmark::State& state) {
    const ks::KeyBindings bindings = five_overrides();
    const std::vector<ks::KeyPress> presses = ten_presses();
    const ks::KeyInput input{presses, {}};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bindings.pressed(ks::Action::ALL[i], input));
        i = i + 1 == ks::Action::COUNT ? 0 : i + 1;
    }
}
BENCHMARK(BM_PressedPerCall);

}  // namespace
