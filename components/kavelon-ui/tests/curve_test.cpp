/*
 * Drives the tone curve editor with simulated pointer input and checks the curve it leaves and the
 * frames on which it reports a change. An Editor owns a headless UI and the curves; its frame()
 * advances the clock, lays out the widget and records the result, and the gesture helpers are
 * sequences of such frames. Positions are given in curve units and turned into pixels from the
 * origin and side noted in the last frame, so a frame must run before at() or curve_at() is used.
 * The last test reads the drawn vertices instead.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "curve_square.hpp"
#include "kavelon_ui/curve.hpp"
#include "kavelon_ui/headless.hpp"

namespace kavelon_ui {
namespace {

using kavelon_domain::CurveChannel;
using kavelon_domain::CurvePoint;
using kavelon_domain::ToneCurve;
using kavelon_domain::ToneCurves;

constexpr float PAD = 8.0f;  // the toolkit's default window padding

ToneCurve curve_of(std::initializer_list<CurvePoint> points) {
    ToneCurve c;
    for (const CurvePoint& p : points) c.insert_sorted(p.x, p.y);
    return c;
}

// Sixteen points spread evenly from (0, 0) to (1, 1).
ToneCurve full_curve() {
    ToneCurve c;
    for (int i = 0; i < 16; ++i) c.insert_sorted(static_cast<float>(i) / 15.0f, static_cast<float>(i) / 15.0f);
    return c;
}

// A panel holding only the widget, with the edited curves kept as the edit
// panel keeps them: a copy of the chosen channel goes in, a change comes
// back.
struct Editor {
    explicit Editor(float content_width = 220.0f) : width(content_width) {}

    float width;
    HeadlessUi ui{ImVec2(640, 480)};
    ToneCurves curves;
    CurveChannel channel = CurveChannel::Rgb;
    double now = 0.0;
    ImVec2 origin{};
    float side = 0.0f;
    std::vector<bool> results;

    bool frame() {
        now += 1.0 / 60.0;
        ui.set_time(now);
        bool changed = false;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // The padding is added on both sides so that the widget gets exactly the wanted width:
            // 220 needs a window of 236.
            ImGui::SetNextWindowSize(ImVec2(width + 2 * PAD, 400));
            ImGui::Begin("edit", nullptr, ImGuiWindowFlags_NoDecoration);
            origin = ImGui::GetCursorScreenPos();
            ToneCurve copy = curves.channel(channel);
            changed = curve::curve_editor("curve", channel, copy);
            // Reads the toolkit's last item, so it has to follow the editor call directly, before
            // another item is submitted.
            side = ImGui::GetItemRectSize().x;
            if (changed) curves.channel(channel) = copy;
            ImGui::End();
        });
        results.push_back(changed);
        return changed;
    }

    ToneCurve& curve() { return curves.channel(channel); }
    // Whole pixels: the toolkit floors the pointer position.
    ImVec2 at(float x, float y) const {
        return ImVec2(std::round(origin.x + x * side), std::round(origin.y + (1.0f - y) * side));
    }
    // The inverse of at(). As at() rounds to whole pixels, this gives the curve position the
    // pointer really has, not the one asked for.
    CurvePoint curve_at(ImVec2 pos) const { return {(pos.x - origin.x) / side, 1.0f - (pos.y - origin.y) / side}; }
    bool any_change() const {
        for (bool r : results) {
            if (r) return true;
        }
        return false;
    }

    // Lays the widget out once with the pointer away from it.
    void settle() {
        // These frames also fill in origin and side, on which at() depends. Their results are
        // dropped so that any_change() speaks for the gesture alone.
        ui.set_mouse(ImVec2(600, 460), false);
        frame();
        frame();
        results.clear();
    }
    // Press, start, end and release get a frame each, because the toolkit sees one pointer state
    // per frame. The press has to be seen in place before the movement, and the release happens
    // where the drag ended.
    void drag(ImVec2 press, ImVec2 start, ImVec2 end) {
        ui.set_mouse(press, true);
        frame();
        ui.set_mouse(start, true);
        frame();
        ui.set_mouse(end, true);
        frame();
        ui.set_mouse(end, false);
        frame();
    }
    void click(ImVec2 pos) {
        ui.set_mouse(pos, true);
        frame();
        ui.set_mouse(pos, false);
        frame();
    }
    void double_click(ImVec2 pos) {
        // The second press comes two frames, about 0.033 s, after the first and at the same pixel,
        // well within the toolkit's default double-click time of 0.3 s.
        click(pos);
        click(pos);
    }
    void secondary_click(ImVec2 pos) {
        ui.set_pointer(pos);
        ui.mutable_input().buttons_down[1] = true;
        frame();
        ui.mutable_input().buttons_down[1] = false;
        frame();
    }
};

// Within half a pixel of the 220 px square.
constexpr float TOLERANCE = 0.5f / 220.0f;

void expect_curve(const ToneCurve& got, std::vector<CurvePoint> want, std::string_view what) {
    // A wrong length leaves the helper here, before the loops index by the expected size.
    ASSERT_EQ(got.len, want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got.points[i].x, want[i].x, TOLERANCE) << what << " point " << i;
        EXPECT_NEAR(got.points[i].y, want[i].y, TOLERANCE) << what << " point " << i;
    }
    // Slots past the end must be back at their default value, so a removal that merely shortened
    // len would fail.
    for (std::size_t i = want.size(); i < got.points.size(); ++i) EXPECT_EQ(got.points[i], CurvePoint{}) << what;
}

// An empty `want`: the curve stayed as it was and no frame reported a change.
void expect_outcome(Editor& e, const ToneCurve& start, const std::vector<CurvePoint>& want, std::string_view what) {
    if (want.empty()) {
        // Exact comparison, with no tolerance: an untouched curve must not have been rewritten
        // even by a rounding error.
        EXPECT_EQ(e.curve(), start) << what;
        EXPECT_FALSE(e.any_change()) << what;
    } else {
        expect_curve(e.curve(), want, what);
        EXPECT_TRUE(e.any_change()) << what;
    }
}

TEST(CurveEditor, SquareIsTheAvailableWidthUpTo220) {
    for (const auto& [width, side] : {std::pair{150.0f, 150.0f}, {220.0f, 220.0f}, {500.0f, 220.0f}}) {
        Editor e(width);
        e.frame();
        EXPECT_FLOAT_EQ(e.side, side) << width;
    }
}

TEST(CurveEditor, SingleClickOnTheEmptySquareChangesNothing) {
    Editor e;
    e.settle();
    e.click(e.at(0.4f, 0.7f));
    EXPECT_EQ(e.curve(), ToneCurve{});
    EXPECT_FALSE(e.any_change());
}

TEST(CurveEditor, DragOnAnEmptyCurveMakesTheEndsAndDragsTheNewPoint) {
    Editor e;
    e.settle();
    const ImVec2 end = e.at(0.6f, 0.8f);
    e.ui.set_mouse(e.at(0.3f, 0.5f), true);
    e.frame();
    e.ui.set_mouse(e.at(0.35f, 0.5f), true);
    EXPECT_TRUE(e.frame());
    // The press at 0.3 and this position are 11 px apart, enough for a drag. The new point is
    // expected under the pointer as it is now, not where the button went down.
    expect_curve(e.curve(), {{0, 0}, e.curve_at(e.at(0.35f, 0.5f)), {1, 1}}, "at drag start");
    e.ui.set_mouse(end, true);
    EXPECT_TRUE(e.frame());
    e.ui.set_mouse(end, false);
    e.frame();
    const CurvePoint dropped = e.curve_at(end);
    expect_curve(e.curve(), {{0, 0}, dropped, {1, 1}}, "after the drag");

    // Released: moving the pointer moves nothing.
    e.results.clear();
    e.ui.set_mouse(e.at(0.2f, 0.2f), false);
    e.frame();
    EXPECT_FALSE(e.any_change());
    expect_curve(e.curve(), {{0, 0}, dropped, {1, 1}}, "after release");
}

TEST(CurveEditor, DragStarts) {
    const ToneCurve four = curve_of({{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}});
    // The middle points lie 55 and 66 px along both axes. A press on the first followed by a move
    // of (7, -7) ends 9.9 px from it and 5.7 px from the second, and the second is expected to
    // move: the nearest point is chosen where the drag is seen to start, not at the press.
    const ToneCurve close_pair = curve_of({{0, 0}, {0.25f, 0.25f}, {0.3f, 0.3f}, {1, 1}});
    // The press is given as a curve position and a pixel offset; the drag
    // is seen to start at a further offset, past the toolkit's 6 px drag
    // threshold. The square is 220 px, so 0.005 is 1.1 px.
    struct Case {
        std::string_view what;
        ToneCurve start;
        CurvePoint near;
        ImVec2 press_offset;
        ImVec2 start_offset;
        CurvePoint end;
        std::vector<CurvePoint> want;  // empty: unchanged
    };
    // An inner point stops this far short of its neighbour's x: the one dragged to 0.9 with a
    // neighbour at 0.5 is held at 0.495, while its y follows freely to 0.7.
    const float gap = 0.005f;
    // On the full curve the nearest x values to 0.5 are 7/15 and 8/15, about 0.033 away, and the
    // pointer is far above both points. Neither the spacing rule nor the reach of a point applies,
    // so the refusal comes from the number of points.
    const Case cases[] = {
        {"inner point within 14 px follows, held inside its neighbours", four, {0.25f, 0.25f}, {0, 0}, {0, -12},
         {0.9f, 0.7f}, {{0, 0}, {0.5f - gap, 0.7f}, {0.5f, 0.5f}, {1, 1}}},
        {"the nearer of two points within reach", close_pair, {0.25f, 0.25f}, {0, 0}, {7, -7}, {0.6f, 0.9f},
         {{0, 0}, {0.25f, 0.25f}, {0.6f, 0.9f}, {1, 1}}},
        {"an end point keeps its x", four, {1, 1}, {-2, 2}, {-6, 0}, {0.6f, 0.3f},
         {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 0.3f}}},
        {"y is clamped to the square", four, {0.5f, 0.5f}, {0, 0}, {0, 8}, {0.5f, -0.4f},
         {{0, 0}, {0.25f, 0.25f}, {0.5f, 0}, {1, 1}}},
        {"away from every point one is inserted and dragged", four, {0.75f, 0.2f}, {0, 0}, {0, 8}, {0.7f, 0.1f},
         {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.7f, 0.1f}, {1, 1}}},
        {"within 0.005 of a point's x nothing is inserted", four, {0.5f, 0.9f}, {0, 0}, {0, 8}, {0.8f, 0.2f}, {}},
        {"a full curve takes no further point", full_curve(), {0.5f, 0.95f}, {0, 0}, {0, 8}, {0.55f, 0.1f}, {}},
    };
    for (const Case& c : cases) {
        // A new editor per case keeps the drag memory and recorded results of one case out of the
        // next.
        Editor e;
        e.curves.rgb = c.start;
        e.settle();
        const ImVec2 near = e.at(c.near.x, c.near.y);
        const ImVec2 press(near.x + c.press_offset.x, near.y + c.press_offset.y);
        e.drag(press, ImVec2(press.x + c.start_offset.x, press.y + c.start_offset.y), e.at(c.end.x, c.end.y));
        expect_outcome(e, c.start, c.want, c.what);
    }
}

TEST(CurveEditor, DoubleClicks) {
    // The case at 0.502 asks for 110.44 px, which at() rounds to 110, the same column as the point
    // at 0.5. The click is far from that point in y, so the x spacing alone has to refuse it.
    const ToneCurve three = curve_of({{0, 0}, {0.5f, 0.6f}, {1, 1}});
    const struct {
        std::string_view what;
        ToneCurve start;
        CurvePoint at;
        std::vector<CurvePoint> want;  // empty: unchanged
    } cases[] = {
        {"empty curve gets its ends and the point", {}, {0.3f, 0.6f}, {{0, 0}, {0.3f, 0.6f}, {1, 1}}},
        {"inserted in x order", three, {0.8f, 0.4f}, {{0, 0}, {0.5f, 0.6f}, {0.8f, 0.4f}, {1, 1}}},
        {"next to an existing x nothing is added", three, {0.502f, 0.1f}, {}},
        {"a full curve takes nothing", full_curve(), {0.5f, 0.1f}, {}},
    };
    for (const auto& c : cases) {
        Editor e;
        e.curves.rgb = c.start;
        e.settle();
        e.double_click(e.at(c.at.x, c.at.y));
        expect_outcome(e, c.start, c.want, c.what);
    }
}

TEST(CurveEditor, SecondaryClicks) {
    // The offsets straddle the 14 px reach: (9, 9) is 12.7 px away and removes the point, (0, 15)
    // is just too far. Both end points are clicked from 2.8 px, well within reach, so they stay
    // because they are ends.
    const ToneCurve four = curve_of({{0, 0}, {0.3f, 0.4f}, {0.6f, 0.5f}, {1, 1}});
    const struct {
        std::string_view what;
        CurvePoint at;
        ImVec2 offset;
        std::vector<CurvePoint> want;  // empty: unchanged
    } cases[] = {
        {"an inner point within 14 px goes, the rest move down", {0.3f, 0.4f}, {9, 9},
         {{0, 0}, {0.6f, 0.5f}, {1, 1}}},
        {"the first point stays", {0, 0}, {2, -2}, {}},
        {"the last point stays", {1, 1}, {-2, 2}, {}},
        {"further than 14 px nothing goes", {0.6f, 0.5f}, {0, 15}, {}},
    };
    for (const auto& c : cases) {
        Editor e;
        e.curves.rgb = four;
        e.settle();
        const ImVec2 p = e.at(c.at.x, c.at.y);
        e.secondary_click(ImVec2(p.x + c.offset.x, p.y + c.offset.y));
        expect_outcome(e, four, c.want, c.what);
    }
}

// Each channel has its own drag memory: a drag begun on the rgb curve does
// not move or insert on the red curve shown in between, and goes on once
// rgb is shown again.
TEST(CurveEditor, DragMemoryIsPerChannel) {
    Editor e;
    e.curves.rgb = curve_of({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    e.curves.red = curve_of({{0, 0}, {0.2f, 0.7f}, {1, 1}});
    const ToneCurve red = e.curves.red;
    e.settle();
    e.ui.set_mouse(e.at(0.5f, 0.5f), true);
    e.frame();
    // About 12 px from the press, so the rgb drag has begun before the channel changes.
    e.ui.set_mouse(e.at(0.52f, 0.55f), true);
    e.frame();

    e.channel = CurveChannel::Red;
    // The button is still down from the rgb press. The pointer moves 22 px in each direction
    // between these two frames, which would be enough for a drag had the press belonged to red.
    e.ui.set_mouse(e.at(0.3f, 0.2f), true);
    e.frame();
    e.ui.set_mouse(e.at(0.4f, 0.1f), true);
    e.frame();
    EXPECT_EQ(e.curves.red, red);

    e.channel = CurveChannel::Rgb;
    // No new press is made: the point follows because rgb still remembers its drag.
    e.ui.set_mouse(e.at(0.7f, 0.9f), true);
    e.frame();
    e.ui.set_mouse(e.at(0.7f, 0.9f), false);
    e.frame();
    expect_curve(e.curves.rgb, {{0, 0}, {0.7f, 0.9f}, {1, 1}}, "rgb after the drag");
    EXPECT_EQ(e.curves.red, red);
}

TEST(CurveEditor, NoPointerNoInteraction) {
    Editor e;
    e.curves.rgb = curve_of({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    e.settle();
    e.ui.set_mouse(e.at(0.5f, 0.5f), true);
    e.frame();
    e.ui.set_mouse(e.at(0.5f, 0.6f), true);
    e.frame();
    // Taken in the middle of a drag, with the button not yet released. Losing the pointer must
    // leave the point where the last frame put it.
    const ToneCurve held = e.curves.rgb;
    e.results.clear();
    e.ui.set_pointer(std::nullopt);
    e.frame();
    EXPECT_FALSE(e.any_change());
    EXPECT_EQ(e.curves.rgb, held);
}

// Vertices drawn in `colour` at full strength.
std::vector<ImVec2> vertices_of(ImU32 colour) {
    std::vector<ImVec2> out;
    // The draw data is that of the last rendered frame, so a frame must have run before this is
    // called.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            // The whole colour is compared, alpha included, which leaves out the transparent outer
            // vertices of smoothed edges.
            if (v.col == colour) out.push_back(v.pos);
        }
    }
    return out;
}

float distance_to_segment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // t is the projection of p on the segment, held to its ends below. From (0, 0) to (10, 0), the
    // point (3, 4) gives t = 0.3 and distance 4; (13, 4) gives 1.3, held to 1, and distance 5. A
    // segment of no length counts as its start point.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Every vertex in the channel's colour lies on the evaluated curve or on one
// of its point discs, and no other channel's colour is drawn.
TEST(CurveEditor, PaintsTheEvaluatedCurveInTheChannelColour) {
    const CurveChannel channels[] = {CurveChannel::Rgb, CurveChannel::Red, CurveChannel::Green,
                                     CurveChannel::Blue};
    for (const bool bent : {false, true}) {
        for (const CurveChannel ch : channels) {
            Editor e;
            e.channel = ch;
            if (bent) e.curve() = curve_of({{0, 0}, {0.4f, 0.8f}, {1, 1}});
            e.frame();
            const ToneCurve& c = e.curve();
            const std::vector<ImVec2> drawn = vertices_of(curve::channel_colour(ch));
            // Without this the loop below would pass on a widget that drew nothing.
            ASSERT_FALSE(drawn.empty());
            for (const ImVec2 v : drawn) {
                float best = 1e9f;
                for (int i = 0; i < 64; ++i) {
                    const float x0 = static_cast<float>(i) / 64, x1 = static_cast<float>(i + 1) / 64;
                    // The curve is approximated by 64 chords, and the vertex is measured against
                    // the closest one.
                    best = std::fmin(best, distance_to_segment(v, e.at(x0, c.evaluate(x0)), e.at(x1, c.evaluate(x1))));
                }
                for (std::size_t i = 0; i < c.len; ++i) {
                    const ImVec2 p = e.at(c.points[i].x, c.points[i].y);
                    // A vertex this near a point is taken as part of its disc and accepted
                    // wherever the line runs.
                    if (std::hypot(v.x - p.x, v.y - p.y) <= 4.5f) best = 0.0f;
                }
                // Stroke vertices sit on either side of the line's centre, so a small distance is
                // expected.
                EXPECT_LE(best, 1.5f) << "bent " << bent << " channel " << static_cast<int>(ch);
            }
            for (const CurveChannel other : channels) {
                if (other != ch) {
                    EXPECT_TRUE(vertices_of(curve::channel_colour(other)).empty());
                }
            }
            // The points' black rings: none on the empty curve.
            EXPECT_EQ(vertices_of(IM_COL32(0, 0, 0, 255)).empty(), !bent);
        }
    }
}

}  // namespace
}  // namespace kavelon_ui
