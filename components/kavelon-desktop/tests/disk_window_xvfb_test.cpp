// The application in a real window over the loopback Disk: the Disk window
// is opened from the File menu by clicks through XTEST, a subfolder entered
// and opened as the gallery, whose thumbnails must reach the screen; then a
// rejected frame goes through the deletion review into the Disk trash, and
// the Disk trash window (from the File menu) lists it and restores it. Each
// stage leaves a screenshot in the test's temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "disk_source_setup.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "scripted_app.hpp"
#include "solid_jpeg.hpp"
#include "xvfb.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::testing::DiskSourceSetup;
using kavelon_http_testing::DiskFake;

// DiskGalleryApp fills this in while the window runs, and the test reads it after run_native
// returns. It lives outside the app because the app is handed over to the shell in a unique_ptr.
struct Seen {
    bool window_listed = false;
    bool entered = false;
    std::size_t frames = 0;
    std::size_t thumbnails = 0;
    // Colours are cut to the top three bits of each channel before they are stored, so small
    // differences from JPEG coding or blending mostly fall together.
    std::set<unsigned long> grid_colours;
    std::vector<std::string> stages;  // the stages reached, in order
    std::string last_path;            // the Disk window's folder at the end
    bool trashed = false;             // the reject reached the fake's trash
    bool trash_listed = false;        // the Disk trash window showed it
    bool restored = false;
};

// Clicks what carries `id`: walks the pointer down a column of `window`
// until the toolkit reports the item under it, then presses.
class Clicker {
public:
    void aim(ImGuiWindow* window, ImGuiID id, float x_inset) {
        // Starts a search down one column. Positions are in the toolkit's units and are turned
        // into window pixels only when the pointer is moved. The window's place is read once, so
        // the window should stay still until the click is done.
        window_ = window->ID;
        id_ = id;
        x_ = window->Pos.x + x_inset;
        y_ = window->Pos.y + 2.0f;
        bottom_ = window->Pos.y + window->Size.y;
        stage_ = 1;
    }
    // One step per frame; true once the click went out.
    bool step(Display* d, Window w, float to_pixels) {
        // Tested before the hover check, so the search ends at the bottom edge. For a window at y
        // 100 with height 50, y_ runs 102, 105 and so on to 150, and the next step gives up
        // because 150 is past 148.
        if (stage_ == 1 && y_ >= bottom_ - 2.0f) {
            stage_ = 0;  // not found: the caller aims again
            return false;
        }
        if (stage_ == 1) {
            // HoveredId comes from the frame just drawn and so reflects the pointer position set
            // by an earlier step. It is 0 when nothing is hovered, so an id of 0 must not count as
            // a match.
            if (GImGui->HoveredId == id_ && id_ != 0) {
                XTestFakeButtonEvent(d, 1, True, 0);
                XFlush(d);
                // The release is left to the next step, so at least one frame is drawn with the
                // button held down.
                stage_ = 2;
                return false;
            }
            // The step comes before the move, so the first place tried is 5 units below the
            // window's top: the 2 set by aim plus 3. An item less than 3 units high could be
            // stepped over.
            y_ += 3.0f;
            if (y_ > bottom_) y_ = bottom_ - 2.0f;
            XWarpPointer(d, None, w, 0, 0, 0, 0, static_cast<int>(x_ * to_pixels), static_cast<int>(y_ * to_pixels));
            XFlush(d);
            return false;
        }
        if (stage_ == 2) {
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            stage_ = 0;
            return true;
        }
        return false;
    }
    bool busy() const { return stage_ != 0; }

private:
    ImGuiID window_ = 0, id_ = 0;
    float x_ = 0, y_ = 0, bottom_ = 0;
    int stage_ = 0;
};

// Matches the end of the name because the visible title stands before the "###" part and changes
// with the language. Returns null while the window is not being drawn, so callers try again on a
// later frame.
ImGuiWindow* window_named(std::string_view id) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string_view(w->Name).ends_with(id)) return w;
    }
    return nullptr;
}

// Plays the user's part as a state machine: stage_ names what is awaited, and each frame either
// checks for it or moves on one step. Clicks go through the X server, and their effect is read
// back from the app's state or from the fake.
class DiskGalleryApp final : public kavelon_test::ScriptedApp {
public:
    DiskGalleryApp(Seen& seen, std::shared_ptr<kavelon_domain::DiskSourceBackend> source, DiskFake& fake,
                   fs::path shots)
        : seen_(seen), fake_(fake), shots_(std::move(shots)) {
        app_.startup.desktop = true;
        // The deletion backend copies the shared pointer first, since the line after moves it
        // away.
        app_.backends.deletion = std::make_shared<kavelon_desktop::DesktopDeletion>(source);
        app_.backends.disk_source = std::move(source);
    }

    void frame(kavelon_desktop::ShellContext& ctx) override {
        // The interface is drawn first, so the window list, the hovered item and the browser state
        // read below belong to this frame.
        app_.ui(ctx);
        ++seen_.frames;
        seen_.last_path = app_.sources.disk_browser.path;
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        // Ratio of window pixels to toolkit units. With a 1600 pixel window shown as 800 units it
        // is 2, so a target at x 30 becomes pixel 60.
        to_pixels_ = static_cast<float>(ctx.window_size().first) / ImGui::GetIO().DisplaySize.x;
        // While a click is under way no stage is examined. A stage number can therefore change as
        // soon as the click is aimed, and its condition is first tested after the click has ended.
        if (clicker_.busy()) {
            clicker_.step(d, w, to_pixels_);
            next_frame(ctx);
            return;
        }
        auto& browser = app_.sources.disk_browser;
        if (stage_ == 0 && seen_.frames > 5) {
            shot("1-start-screen");
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            stage_ = 1;
        } else if (stage_ == 1) {
            // The fourth item: open a folder, the demo tour, the photo
            // stream, then the Disk folder.
            if (pick_file_menu_item(d, w, 3, "2-file-menu")) stage_ = 4;
        } else if (stage_ == 4 && browser.open && !browser.pending && (browser.photo_count > 0 || !browser.subfolders.empty())) {
            seen_.window_listed = true;
            ImGuiWindow* disk = window_named("###kavelon_disk_window");
            // The listing can be ready before the window is active, so the lookup is repeated on
            // the next frame.
            if (disk == nullptr) return next_frame(ctx);
            if (browser.path == "/Фото/Отпуск") {
                seen_.entered = true;
                shot("4-subfolder");
                // The toolkit's id is a hash of the label as drawn, so the text needs the same
                // drawable() treatment and the same language as in the interface.
                const std::string label = kavelon_ui::drawable(std::string(i18n::tr(i18n::keys::open_folder_dots_661)));
                clicker_.aim(disk, disk->GetID(label.c_str()), 30.0f);
                stage_ = 6;
            } else if (!clicker_.busy() && ++aim_frames_ > 3) {
                // Aims on every fourth idle frame. The stage stays the same while folders are
                // entered, so a missed folder is aimed at again until browser.path changes.
                aim_frames_ = 0;
                // Two stages recorded means only the start screen and the menu were shot, so this
                // picture is taken once even if the folder is aimed at several times.
                if (browser.path == "/" && seen_.stages.size() == 2) shot("3-disk-window");
                const std::string next = browser.path == "/" ? "Фото" : "Отпуск";
                for (const auto& sub : browser.subfolders) {
                    if (sub.name != next) continue;
                    // Rebuilds the row's id by hand: the folder's path is hashed on the window's
                    // id, then the label on top of that. It has to follow the way the Disk window
                    // pushes its ids and writes its labels.
                    const ImGuiID pushed = ImHashStr(sub.path.text().c_str(), 0, disk->ID);
                    clicker_.aim(disk, ImHashStr(kavelon_ui::drawable("📁  " + sub.name).c_str(), 0, pushed), 30.0f);
                }
            }
        } else if (stage_ == 6 && app_.gallery.gallery && app_.gallery.thumbnails.size() >= 3 && ++settled_ > 10) {
            // settled_ counts only frames in which the gallery already has its three thumbnails.
            // It is not reset between stages: this one leaves it at 11, and the later limits of 14
            // and 30 continue from there.
            seen_.thumbnails = app_.gallery.thumbnails.size();
            shot("5-disk-gallery");
            grid_colours(d, w);
            app_.catalogue.marks.toggle_reject(app_.gallery.gallery->items.front().id);
            app_.request_deletion_review();
            stage_ = 7;
        } else if (stage_ == 7) {
            // Counting on from 11, the limit is passed on the fourth frame that shows the review,
            // which gives the window time to settle before it is shot.
            if (ImGuiWindow* review = window_named("###kavelon_deletion_window"); review && ++settled_ > 14) {
                shot("6-deletion-review");
                const std::string label(i18n::tr(i18n::keys::to_trash));
                clicker_.aim(review, review->GetID(label.c_str()), 12.0f);
                stage_ = 8;
            }
        } else if (stage_ == 8 && !fake_.trash_origins().empty() && !app_.catalogue.marks.panel().running()) {
            // Both sides must agree before going on: the fake holds the item and the panel has
            // finished its work.
            seen_.trashed = true;
            stage_ = 9;
        } else if (stage_ == 9) {
            // The File menu again, its fifth item: the Disk trash.
            if (pick_file_menu_item(d, w, 4, "")) stage_ = 13;
        } else if (stage_ == 13 && app_.catalogue.disk_trash.open && !app_.catalogue.disk_trash.items.empty() &&
                   !app_.catalogue.disk_trash.loading) {
            seen_.trash_listed = true;
            // The rows sit in an inner window whose full name is longer, so it is searched for by
            // a part of the name.
            for (ImGuiWindow* win : GImGui->Windows) {
                if (!win->Active || std::string_view(win->Name).find("kavelon_disk_trash_items") == std::string_view::npos) {
                    continue;
                }
                // settled_ stands at 15 on arrival, so the first 14 frames with the list visible
                // are let pass and the fifteenth goes on.
                if (++settled_ < 30) break;
                shot("7-disk-trash");
                const auto& item = app_.catalogue.disk_trash.items.front();
                const ImGuiID pushed = ImHashStr(item.path.text().c_str(), 0, win->ID);
                const std::string label(i18n::tr(i18n::keys::revert));
                // aim measures from the left edge, so the width less 60 puts the search column
                // near the right edge of the row.
                clicker_.aim(win, ImHashStr(label.c_str(), 0, pushed), win->Size.x - 60.0f);
                stage_ = 14;
                break;
            }
        } else if (stage_ == 14 && fake_.trash_origins().empty() && !app_.catalogue.disk_trash.busy()) {
            seen_.restored = true;
            // Ten more frames are drawn with the empty trash, so the last picture shows the result
            // and not the moment of the change.
            if (++restored_frames_ > 10) {
                shot("8-restored");
                ctx.request_close();
                return;
            }
        }
        next_frame(ctx);
    }

private:
    // Opens the File menu of the toolbar's menu bar and clicks its item
    // `index`, one step per frame; true once the click went out.
    bool pick_file_menu_item(Display* d, Window w, int index, const std::string& shot_name) {
        const auto warp = [&](float x, float y) {
            XWarpPointer(d, None, w, 0, 0, 0, 0, static_cast<int>(x * to_pixels_), static_cast<int>(y * to_pixels_));
            XFlush(d);
        };
        const auto click = [&](bool press, bool release) {
            if (press) XTestFakeButtonEvent(d, 1, True, 0);
            if (release) XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
        };
        // menu_stage_ keeps the place between frames and returns to 0 after the release, so the
        // same steps serve both visits to the menu. Each case ends the call, because the toolkit
        // has to draw a frame before the next condition can hold.
        switch (menu_stage_) {
            case 0:
                for (ImGuiWindow* win : GImGui->Windows) {
                    if (!win->Active || !(win->Flags & ImGuiWindowFlags_MenuBar)) continue;
                    const std::string file(i18n::tr(i18n::keys::file));
                    const ImRect bar = win->MenuBarRect();
                    warp(bar.Min.x + 12.0f, bar.Min.y + bar.GetHeight() * 0.5f);
                    // The id chain is the window, then "##menubar", then the label, as the toolkit
                    // builds it for a menu in a menu bar.
                    menu_id_ = ImHashStr(file.c_str(), 0, ImHashStr("##menubar", 0, win->ID));
                    menu_stage_ = 1;
                    break;
                }
                return false;
            case 1:
                if (GImGui->HoveredId != menu_id_) return false;
                click(true, true);
                menu_stage_ = 2;
                return false;
            case 2:
                if (ImGuiWindow* menu = window_named("##Menu_00")) {
                    const float line = ImGui::GetTextLineHeightWithSpacing();
                    // Aims at the middle of a row: index 3 lies 3.5 line heights below the
                    // padding. This holds only while the entries above are plain rows of equal
                    // height, so a new entry or separator there means changing the index.
                    warp(menu->Pos.x + 30.0f,
                         menu->Pos.y + ImGui::GetStyle().WindowPadding.y + line * (static_cast<float>(index) + 0.5f));
                    menu_frames_ = 0;
                    menu_stage_ = 3;
                }
                return false;
            case 3:
                // Three frames pass with the pointer resting on the item, and the press goes out
                // on the fourth.
                if (++menu_frames_ <= 3) return false;
                if (!shot_name.empty()) shot(shot_name);
                click(true, false);
                menu_stage_ = 4;
                return false;
            default:
                click(false, true);
                menu_stage_ = 0;
                return true;
        }
    }

    void shot(const std::string& name) {
        // The stage is recorded whether or not the picture succeeds. The command's result is
        // ignored, so a machine without the screenshot tool still runs the test.
        seen_.stages.push_back(name);
        const std::string command = "import -window root " + (shots_ / (name + ".png")).string() + " 2>/dev/null";
        (void)std::system(command.c_str());
    }
    // The colours in the middle band of the window, where the grid is.
    void grid_colours(Display* d, Window w) {
        const auto size = ImGui::GetIO().DisplaySize;
        // Reads single pixels along one row at 35% of the height, 9 units apart. On a 0xRRGGBB
        // display the mask turns the red test colour (230, 40, 40) into 0xe02020.
        for (float x = 20.0f; x < size.x - 20.0f; x += 9.0f) {
            XImage* image = XGetImage(d, w, static_cast<int>(x * to_pixels_), static_cast<int>(size.y * 0.35f * to_pixels_), 1,
                                      1, AllPlanes, ZPixmap);
            if (image == nullptr) continue;
            seen_.grid_colours.insert(XGetPixel(image, 0, 0) & 0xe0e0e0);
            XDestroyImage(image);
        }
    }

    Seen& seen_;
    DiskFake& fake_;
    fs::path shots_;
    int restored_frames_ = 0;
    int stage_ = 0;
    int settled_ = 0;
    int menu_frames_ = 0;
    int menu_stage_ = 0;
    int aim_frames_ = 0;
    ImGuiID menu_id_ = 0;
    float to_pixels_ = 1.0f;
    Clicker clicker_;
};

TEST(DiskWindowXvfb, FromTheFileMenuToADiskGalleryAndItsTrash) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    DiskSourceSetup setup;
    auto& fake = setup.disk.fake();
    const std::array<std::array<std::uint8_t, 3>, 3> colours{{{230, 40, 40}, {40, 200, 60}, {50, 80, 230}}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string path = "/Фото/Отпуск/" + std::to_string(i) + ".jpg";
        const std::string bytes = kavelon_test::solid_jpeg(colours[i][0], colours[i][1], colours[i][2]);
        // The declared size is that of the JPEG served below, so the listing and the download
        // agree.
        fake.add_file(path, bytes.size(), "md5-" + std::to_string(i));
        setup.disk.serve_media(path, kavelon_http_testing::ScriptedReply::text(200, bytes));
    }
    // A second folder in the root, so the walk has to find its way by name and not by taking the
    // only row.
    fake.add_folder("/Документы");
    kavelon_base::TempDir shots("disk-window-shots");
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    Seen seen;
    const auto source = setup.source();
    // Returns once the app has asked to close, so the objects the factory captures by reference
    // outlive the window.
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<DiskGalleryApp>(seen, source, fake, shots.path()); });
    // Detaches the global media source from this test's Disk before setup is destroyed. It stands
    // ahead of the assertions so that a failed run does this too.
    kavelon_preview::media_source::switch_remote_source(nullptr);
    // The pictures are copied out before the first assertion on the result, so they are kept for a
    // failed run as well. A copy that fails goes into ec and does not fail the test.
    if (const char* keep = std::getenv("KAVELON_KEEP_SHOTS")) {
        std::error_code ec;
        fs::copy(shots.path(), keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
    }
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(seen.window_listed) << "stages: " << seen.stages.size();
    EXPECT_EQ(seen.last_path, "/Фото/Отпуск");
    EXPECT_TRUE(seen.entered);
    EXPECT_EQ(seen.thumbnails, 3u);
    // The three thumbnails and the interface: not one colour.
    EXPECT_GE(seen.grid_colours.size(), 3u);
    EXPECT_TRUE(seen.trashed) << "the reviewed reject never reached the Disk trash";
    EXPECT_TRUE(seen.trash_listed);
    EXPECT_TRUE(seen.restored);
    EXPECT_TRUE(fake.has("/Фото/Отпуск/0.jpg"));
    EXPECT_TRUE(setup.disk.fake().form_faults().empty());
}

}  // namespace
