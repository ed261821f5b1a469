/*
 * Drives the deletion review in a real window on a virtual display and checks that a confirmed
 * frame lands in a private desktop trash. The test writes two photos and starts the program with
 * an app that marks the first and asks for the review. From then on each frame draws the interface
 * and advances a small stage counter: measure the review, hover its button, press, release, wait
 * for the run to end. What was seen goes into a struct owned by the test, which compares it with
 * the files on disk after the window closes.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/encode.hpp"
#include "trash_home.hpp"
#include "scripted_app.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The shade fills all the channels, giving a plain grey frame. A failed ASSERT leaves just this
// function, not the calling test.
void write_jpeg(const fs::path& file, std::uint8_t shade) {
    kavelon_image::Rgba8Image image{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, shade)};
    const auto bytes = kavelon_preview::loader::encode_preview(image, kavelon_preview::ENCODING_JPEG_HIGH);
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// Sum of the three 8-bit channels, 0 to 765, or -1 when the pixel cannot be read; a grey of 200
// gives 600. Expects red, green and blue in the low 24 bits of the pixel.
int brightness(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    const unsigned long px = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<int>(((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff));
}

// The defaults describe a run that got nowhere, so a stage that is not reached shows up in the
// checks.
struct Seen {
    std::size_t gallery = 0;
    bool review_shown = false;
    float bottom_gap = 0.0f;     // from the review's lower edge to the screen's
    float centre_offset = 0.0f;  // of its middle from the screen's
    bool hovered_button = false;
    int review_pixel = -1;  // in the review window while it is open
    int after_pixel = -1;   // the same place once the run is over
    std::vector<std::string> left;  // the gallery's names after the run
    std::string status;
    std::string expected_status;
    bool review_open_after = true;
};

// The program over a folder of two frames with the first one marked:
// "Delete marked" opens the review, a click through XTEST on "To trash"
// starts the run, and the frame that applies its end is watched.
class TrashApp final : public kavelon_test::ScriptedApp {
public:
    TrashApp(Seen& seen, const fs::path& folder) : seen_(seen) {
        // Scanned synchronously, so the frames are there to be marked before the first one is
        // drawn. A failed scan counts as 0.
        seen_.gallery = app_.scan_folder_sync(folder).value_or(0);
        app_.chrome.central_view = kavelon_domain::AppState::Gallery;
        app_.backends.deletion = std::make_shared<kavelon_desktop::DesktopDeletion>();
        // `front()` below needs at least one item; the test reports the wrong count itself.
        if (seen_.gallery == 0) return;
        app_.catalogue.marks.toggle_reject(app_.gallery.gallery->items.front().id);
        app_.request_deletion_review();
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        const auto& panel = app_.catalogue.marks.panel();
        ImGuiWindow* review = ImGui::FindWindowByID(ImHashStr("###kavelon_deletion_window"));
        // The counter stands last, so it counts frames with the review on screen. The fourth one
        // is measured, by when the window has had time to take its final size and place.
        if (stage_ == 0 && panel.review_open && review != nullptr && ++shown_frames_ > 3) {
            seen_.review_shown = true;
            const ImGuiViewport* screen = ImGui::GetMainViewport();
            seen_.bottom_gap = screen->WorkPos.y + screen->WorkSize.y - (review->Pos.y + review->Size.y);
            seen_.centre_offset = review->Pos.x + review->Size.x * 0.5f - (screen->WorkPos.x + screen->WorkSize.x * 0.5f);
            // Pixels for one ImGui point: a window 2560 pixels wide with a display size of 1280
            // gives 2. X calls take pixels, while the layout above is in points.
            to_pixels_ = static_cast<float>(ctx.window_size().first) / ImGui::GetIO().DisplaySize.x;
            // "To trash" leads the last row of the window, which fits its contents.
            const ImGuiStyle& style = ImGui::GetStyle();
            // Six points inside the button's left edge and half a row above the lower padding, so
            // no search over a grid is needed.
            button_ = ImVec2(review->Pos.x + style.WindowPadding.x + 6.0f,
                             review->Pos.y + review->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f);
            title_ = ImVec2(review->Pos.x + review->Size.x * 0.5f, review->Pos.y + ImGui::GetFrameHeight() * 0.5f);
            // Must be built from the same label in the same window as the button itself, or the
            // hover check of the next stage would never match.
            button_id_ = review->GetID(i18n::tr(i18n::keys::to_trash).data());
            // Read while the review still covers this place; the same point is read again after
            // the run.
            seen_.review_pixel = brightness(d, w, px(title_.x), px(title_.y));
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            XWarpPointer(d, None, w, 0, 0, 0, 0, px(button_.x), px(button_.y));
            XFlush(d);
            stage_ = 1;
        } else if (stage_ == 1 && GImGui->HoveredId == button_id_) {
            // Pressing waits until ImGui itself reports the hover, as the warp takes effect in a
            // later frame than the one that sent it.
            seen_.hovered_button = true;
            XTestFakeButtonEvent(d, 1, True, 0);
            XFlush(d);
            stage_ = 2;
        } else if (stage_ == 2 && ++held_frames_ > 2) {
            // The button is held over several frames before it is released, so the interface sees
            // the press and the release as separate states.
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            stage_ = 3;
        } else if (stage_ == 3 && !panel.running() && panel.queue.empty() && ++after_frames_ > 3) {
            // Taken a few frames after the queue is empty and nothing runs, so the gallery has
            // been drawn again without the review.
            seen_.after_pixel = brightness(d, w, px(title_.x), px(title_.y));
            for (const auto& item : app_.gallery.gallery->items) seen_.left.push_back(item.name);
            seen_.status = app_.chrome.status.str();
            // In the language the program chose at start.
            seen_.expected_status = i18n::tr_format(i18n::keys::moved_to_trash_deleted_of_arg0,
                                                    {{"deleted", i18n::Arg::integer(1)}, {"arg0", i18n::Arg::integer(1)}});
            // Stored before closing: the test has no access to the app once `run_native` returns.
            seen_.review_open_after = panel.review_open;
            ctx.request_close();
            return;
        }
        next_frame(ctx);
    }

private:
    int px(float points) const { return static_cast<int>(points * to_pixels_); }

    // Owned by the test body, which reads it after the app is done.
    Seen& seen_;
    int stage_ = 0;
    int shown_frames_ = 0;
    int held_frames_ = 0;
    int after_frames_ = 0;
    float to_pixels_ = 1.0f;
    ImVec2 button_, title_;
    ImGuiID button_id_ = 0;
};

TEST(TrashWindow, ToTrashInTheReviewMovesTheMarkedFrameIntoTheDesktopTrash) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    desktop_test::TrashHome& home = desktop_test::TrashHome::get();
    // Fatal before anything is deleted: with other folders in effect the marked frame would go to
    // a trash outside the temporary one.
    ASSERT_TRUE(home.in_effect()) << "GLib read its folders before the test set them; run the test alone";
    home.reset();
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    const fs::path folder = home.photos();
    // The names sort in this order and the first item is the one marked, so the checks below can
    // name the file that must go.
    write_jpeg(folder / "1-marked.jpg", 200);
    write_jpeg(folder / "2-kept.jpg", 60);
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<TrashApp>(seen, folder); });
    ASSERT_TRUE(result) << result.error().message;
    // Checked first, as an empty gallery makes the app skip the marking and the review.
    ASSERT_EQ(seen.gallery, 2u);
    ASSERT_TRUE(seen.review_shown) << "the review never opened";
    EXPECT_NEAR(seen.bottom_gap, 16.0f, 1.0f);
    EXPECT_NEAR(seen.centre_offset, 0.0f, 1.0f);
    ASSERT_TRUE(seen.hovered_button) << "the pointer never found the confirmation button";
    EXPECT_FALSE(fs::exists(folder / "1-marked.jpg"));
    // The desktop trash keeps the file and its record apart, so both must be there.
    EXPECT_TRUE(fs::exists(home.files() / "1-marked.jpg"));
    EXPECT_TRUE(fs::exists(home.info() / "1-marked.jpg.trashinfo"));
    EXPECT_TRUE(fs::exists(folder / "2-kept.jpg"));
    EXPECT_EQ(seen.left, std::vector<std::string>{"2-kept.jpg"});
    EXPECT_EQ(seen.status, seen.expected_status);
    EXPECT_FALSE(seen.review_open_after);
    // The review's title bar was drawn over the gallery and is gone with it.
    EXPECT_GE(std::abs(seen.review_pixel - seen.after_pixel), 30)
        << "review " << seen.review_pixel << ", after " << seen.after_pixel;
}

}  // namespace
