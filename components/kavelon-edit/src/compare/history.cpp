#include <algorithm>

#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {
namespace {

using Recipes = std::vector<kavelon_domain::EditRecipe>;

void drop_position(EditSnapshot& snapshot, std::size_t index) {
    if (snapshot.recipes.size() > index)
        snapshot.recipes.erase(snapshot.recipes.begin() + static_cast<std::ptrdiff_t>(index));
    if (snapshot.active == index)
        snapshot.active.reset();
    else if (snapshot.active && *snapshot.active > index)
        --*snapshot.active;
}

// Steps whose recipes equal the state they lead back to would undo nothing
// but the active frame; a removed frame can leave such steps behind.
void drop_empty_steps(std::vector<EditSnapshot>& stack, Recipes successor) {
    for (std::size_t k = stack.size(); k-- > 0;) {
        if (stack[k].recipes == successor) {
            stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            successor = stack[k].recipes;
        }
    }
}

}  // namespace

EditSnapshot Comparison::snapshot() const {
    EditSnapshot snap{active, {}};
    snap.recipes.reserve(entries.size());
    for (const Entry& e : entries) snap.recipes.push_back(e.recipe);
    return snap;
}

void Comparison::note_change() {
    if (applying_history) return;
    redo_stack.clear();
    if (!pending_snapshot) pending_snapshot = snapshot();
}

void Comparison::commit_edit() {
    if (!pending_snapshot) return;
    EditSnapshot before = std::move(*pending_snapshot);
    pending_snapshot.reset();
    if (before.recipes == snapshot().recipes) return;
    undo_stack.push_back(std::move(before));
    if (undo_stack.size() > kHistoryDepth) undo_stack.erase(undo_stack.begin());
    unsaved_edits = true;
}

void Comparison::close_gestures(double now, bool pointer_held) {
    if (wheel_gesture_at && now - *wheel_gesture_at >= kWheelGesturePause) {
        commit_edit();
        wheel_gesture_at.reset();
    }
    if (!pointer_held && !wheel_gesture_at) commit_edit();
}

void Comparison::undo() {
    commit_edit();
    restore(undo_stack, redo_stack);
}

void Comparison::redo() {
    commit_edit();
    restore(redo_stack, undo_stack);
}

// The newest step of `take_from` becomes the present; the present goes onto
// `save_to` uncapped (the two stacks together stay within the cap).
void Comparison::restore(std::vector<EditSnapshot>& take_from, std::vector<EditSnapshot>& save_to) {
    if (take_from.empty()) return;
    EditSnapshot step = std::move(take_from.back());
    take_from.pop_back();
    save_to.push_back(snapshot());
    applying_history = true;
    const std::size_t common = std::min(entries.size(), step.recipes.size());
    for (std::size_t i = 0; i < common; ++i) entries[i].recipe = step.recipes[i];
    active = step.active && *step.active < entries.size() ? step.active : std::nullopt;
    request_render_all();
    applying_history = false;
    unsaved_edits = true;
}

// Called after the frame at `index` left the view: every step forgets that
// frame, so undo never writes one photo's recipe onto another frame.
void Comparison::forget_in_history(std::size_t index) {
    for (auto* stack : {&undo_stack, &redo_stack}) {
        for (EditSnapshot& step : *stack) drop_position(step, index);
    }
    if (pending_snapshot) drop_position(*pending_snapshot, index);
    const Recipes now = snapshot().recipes;
    drop_empty_steps(undo_stack, pending_snapshot ? pending_snapshot->recipes : now);
    drop_empty_steps(redo_stack, now);
}

}  // namespace kavelon_edit
