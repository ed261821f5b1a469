// The "Export to ZIP" window in a real window with both archive backends:
// three frames of a local folder chosen, Ctrl+Shift+E typed through XTEST,
// the Disk target clicked, the sign-in hint seen, then signed in, "Create"
// clicked and the archive uploaded to the loopback Disk, where the tools
// read it. Each stage leaves a screenshot (KAVELON_KEEP_SHOTS keeps them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "archive/desktop_archive.hpp"
#include "archive_support.hpp"
#include "disk_archive/desktop_disk_archive.hpp"
#include "disk_source_setup.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "scripted_app.hpp"
#include "solid_jpeg.hpp"
#include "xvfb.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace keys = i18n::keys;
using kavelon_desktop::testing::DiskSourceSetup;
using kavelon_desktop::testing::ImmediateSleeper;

// The script's findings, held outside the app because the app is made inside run_native: the test
// declares this first, the app writes to it by reference, and the checks read it once the window
// has closed.
struct Seen {
    std::vector<std::string> stages;
    std::string disk_path;         // as the window proposed it
    std::string status;            // after the upload
    // Copied at the top of a frame, before that frame's own step, and not while a click is under
    // way; reading 5 therefore means a frame began after the "Create" click had ended.
    int stage = 0;                 // the last one reached
};

// Matches the end of the name, since ImGui keeps the whole "title###id" text there and the title
// part depends on the language. Active is set when a window is submitted in the current frame, so
// the search has to run after the UI was built; null means the window is not open.
ImGuiWindow* window_named(std::string_view id) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string_view(w->Name).ends_with(id)) return w;
    }
    return nullptr;
}

// ImGui derives a widget's id from its label, so aim needs exactly the text the window draws:
// translated first, then passed through drawable.
std::string label(i18n::Key key) { return kavelon_ui::drawable(std::string(i18n::tr(key))); }

// A script run as a state machine, one step a frame. stage_ says which step is next, settled_
// makes it wait a few frames so the screenshots show a finished layout, and a non-zero clicking_
// suspends the stages until the pointer has reached its target and clicked.
class ArchiveWindowApp final : public kavelon_test::ScriptedApp {
public:
    ArchiveWindowApp(Seen& seen, DiskSourceSetup& setup, fs::path folder, fs::path shots)
        : seen_(seen), setup_(setup), folder_(std::move(folder)),
          shots_(std::move(shots)) {
        app_.startup.desktop = true;
        app_.backends.archive = std::make_shared<kavelon_desktop::archive::DesktopArchive>(nullptr);
        // The upload parts are made when the backend calls the lambda, not here. It holds setup by
        // reference, so the setup must outlive the app.
        app_.backends.disk_archive = std::make_shared<kavelon_desktop::disk_archive::DesktopDiskArchive>(
            kavelon_desktop::testing::kCredentials, [&setup]() -> std::expected<kavelon_desktop::disk_archive::UploadParts, std::string> {
                return kavelon_desktop::disk_archive::UploadParts{
                    setup.oauth.transport(), setup.disk.transport(),
                    std::make_shared<kavelon_auth::KeyringTokenStore>(setup.secrets), setup.clock,
                    std::make_shared<ImmediateSleeper>()};
            });
    }

    // Builds the UI first, so that the script below looks at the windows and the hovered item of
    // this very frame.
    void frame(kavelon_desktop::ShellContext& ctx) override {
        app_.ui(ctx);
        ++frames_;
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        // ImGui lays out in its own units while XWarpPointer takes window pixels. A window 1600
        // pixels wide shown as 800 units gives 2, so x = 14 is sent as 28.
        to_pixels_ = static_cast<float>(ctx.window_size().first) / ImGui::GetIO().DisplaySize.x;
        // No stage may advance during a click: the conditions below could already hold while the
        // button is still down.
        if (clicking_) {
            step_click(d, w);
            return next_frame(ctx);
        }
        ImGuiWindow* dialog = window_named("###kavelon_archive_dialog");
        seen_.status = app_.chrome.status.str();
        seen_.stage = stage_;
        if (stage_ == 0 && frames_ > 5) {
            app_.open_folder_with_tree(folder_, ctx, false);
            stage_ = 1;
        } else if (stage_ == 1 && app_.gallery.gallery && app_.gallery.thumbnails.size() >= 3 && ++settled_ > 10) {
            // Reached on the eleventh frame that has a gallery and three thumbnails: && stops
            // early, so settled_ does not count frames where those are missing.
            app_.select_all_visible();
            // XTEST keys go to the window that has the input focus, so it is set before the chord
            // is typed.
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            press_chord(d, {XK_Control_L, XK_Shift_L, XK_e});
            stage_ = 2;
            settled_ = 0;
        } else if (stage_ == 2 && dialog && ++settled_ > 8) {
            shot("shot-50-local");
            // The Disk target stands to the right of the local one. The left column therefore
            // meets the local label first, and the walk turns right from there.
            aim(dialog, label(keys::yandex_disk_414), label(keys::local_file));
            stage_ = 3;
            settled_ = 0;
        } else if (stage_ == 3 && dialog && app_.exports.pending_archive &&
                   app_.exports.pending_archive->target == kavelon_app::ArchiveTarget::Disk && ++settled_ > 8) {
            // Taken once the pending export really has the Disk target, which proves the click
            // landed, and before the sign-in flag is set below.
            shot("shot-50-disk-signed-out");
            // What the sign-in keeps once a user is signed in.
            app_.sign_in.screen.signed_in = true;
            stage_ = 4;
            settled_ = 0;
        } else if (stage_ == 4 && dialog && ++settled_ > 8) {
            // Has to be read before "Create" is clicked, because stage 5 waits for pending_archive
            // to be gone.
            seen_.disk_path = app_.exports.pending_archive ? app_.exports.pending_archive->disk_path : "";
            shot("shot-50-disk");
            aim(dialog, label(keys::create));
            stage_ = 5;
        } else if (stage_ == 5 && !dialog && !app_.exports.archive && !app_.exports.pending_archive &&
                   setup_.disk.fake().count("PUT", "/upload") > 0) {
            // A little pointer movement keeps the frames coming while idle.
            XWarpPointer(d, None, w, 0, 0, 0, 0, 20 + settled_ % 2, 700);
            XFlush(d);
            // settled_ was not reset on leaving stage 4, where it stood at 9, so it passes 20 on
            // the twelfth frame here. The pointer's x alternates between 20 and 21, which makes
            // each warp a real movement.
            if (++settled_ > 20) {
                shot("shot-50-uploaded");
                ctx.request_close();
                return;
            }
        }
        next_frame(ctx);
    }

private:
    // Presses in the given order and releases in reverse, so the modifiers are down for as long as
    // the last key is: Ctrl, Shift, E down, then E, Shift, Ctrl up.
    void press_chord(Display* d, std::initializer_list<KeySym> syms) {
        for (const KeySym s : syms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, 0);
        for (auto it = std::rbegin(syms); it != std::rend(syms); ++it) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, 0);
        }
        // Xlib buffers requests; the flush sends them now rather than with some later call.
        XFlush(d);
    }
    // Walks the pointer down the window's left column until `row` (an item
    // at the left of the target's line) is hovered, then right along that
    // line until the target is, and clicks it; one step a frame.
    void aim(ImGuiWindow* window, const std::string& text, const std::string& row_text = {}) {
        // GetID hashes the text with the window's own id as seed, so this finds widgets submitted
        // directly in that window, not ones inside a child or a pushed id.
        id_ = window->GetID(text.c_str());
        // Without a row text the target itself ends the downward walk, as for "Create".
        row_ = row_text.empty() ? id_ : window->GetID(row_text.c_str());
        x_ = window->Pos.x + 14.0f;
        y_ = top_ = window->Pos.y + 2.0f;
        bottom_ = window->Pos.y + window->Size.y;
        right_ = window->Pos.x + window->Size.x;
        clicking_ = 1;
    }
    // One action a frame, because ImGui learns of a pointer move or a button change when it next
    // reads its input. Press and release fall in different frames, so the button is seen held
    // before it is let go.
    void step_click(Display* d, Window w) {
        if (clicking_ == 1 || clicking_ == 3) {
            // Tested before moving on: the hover belongs to the position warped to earlier, and
            // the pointer is still there.
            if (GImGui->HoveredId == id_) {
                XTestFakeButtonEvent(d, 1, True, 0);
                XFlush(d);
                clicking_ = 2;
                return;
            }
            if (clicking_ == 1 && GImGui->HoveredId == row_) clicking_ = 3;
            if (clicking_ == 3) {
                if ((x_ += 6.0f) > right_) clicking_ = 0;  // not on that line: the script stalls
            } else if ((y_ += 6.0f) > bottom_) {
                // Past the bottom the walk starts again from the top, so a row that was missed
                // once gets another pass.
                y_ = top_;
            }
            XWarpPointer(d, None, w, 0, 0, 0, 0, static_cast<int>(x_ * to_pixels_), static_cast<int>(y_ * to_pixels_));
            XFlush(d);
            return;
        }
        // Phase 2, the frame after the press: let go and hand control back to the stages.
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        clicking_ = 0;
    }
    // The name is recorded before the capture and the command's result is dropped, so the check of
    // the stages does not depend on the `import` tool being installed.
    void shot(const std::string& name) {
        seen_.stages.push_back(name);
        const std::string command = "import -window root " + (shots_ / (name + ".png")).string() + " 2>/dev/null";
        (void)std::system(command.c_str());
    }

    Seen& seen_;
    DiskSourceSetup& setup_;
    fs::path folder_;
    fs::path shots_;
    int frames_ = 0;
    int stage_ = 0;
    // Frames in which the current stage's other conditions held; they need not be consecutive.
    int settled_ = 0;
    // 0 idle, 1 walking down, 3 walking right along the row, 2 button pressed and waiting for its
    // release.
    int clicking_ = 0;
    ImGuiID id_ = 0, row_ = 0;
    float x_ = 0, y_ = 0, top_ = 0, bottom_ = 0, right_ = 0;
    float to_pixels_ = 1.0f;
};

TEST(ArchiveDiskXvfb, TheDiskTargetUploadsTheChosenFrames) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // Set up before the app starts, so its staging files land in a private folder that the last
    // check can inspect.
    archive_test::PrivateTmp tmp;
    DiskSourceSetup setup;
    kavelon_base::TempDir root;
    // The folder's name comes back in the proposed archive path, /kavelon/pics.zip.
    const fs::path folder = root / "pics";
    fs::create_directories(folder);
    const std::array<std::array<std::uint8_t, 3>, 3> colours{{{230, 40, 40}, {40, 200, 60}, {50, 80, 230}}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        archive_test::write_file(folder / ("IMG_" + std::to_string(i + 1) + ".jpg"),
                                 kavelon_test::solid_jpeg(colours[i][0], colours[i][1], colours[i][2]));
    }
    kavelon_base::TempDir shots("archive-window-shots");
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<ArchiveWindowApp>(seen, setup, folder, shots.path()); });
    // Copied before the result is checked, so that a failed run leaves its screenshots too; a copy
    // error is ignored.
    if (const char* keep = std::getenv("KAVELON_KEEP_SHOTS")) {
        std::error_code ec;
        fs::copy(shots.path(), keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
    }
    ASSERT_TRUE(result) << result.error().message;
    // A lower number names the step where the script stalled, and the status line may tell why.
    EXPECT_EQ(seen.stage, 5) << seen.status;
    EXPECT_EQ(seen.stages, (std::vector<std::string>{"shot-50-local", "shot-50-disk-signed-out", "shot-50-disk",
                                                     "shot-50-uploaded"}));
    EXPECT_EQ(seen.disk_path, "/kavelon/pics.zip");
    EXPECT_TRUE(seen.status.starts_with("Архив загружен на Яндекс.Диск: файлов: 3, ")) << seen.status;
    const auto bytes = setup.disk.fake().uploaded("/kavelon/pics.zip");
    ASSERT_TRUE(bytes);
    const fs::path zip = root / "uploaded.zip";
    archive_test::write_file(zip, *bytes);
    // `unzip -t` unpacks every member in memory and compares its checksum, so a damaged upload
    // gives a non-zero status.
    const auto unzip = archive_test::run_tool("unzip -t " + archive_test::quoted(zip));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    std::istringstream names(archive_test::run_tool("zipinfo -1 " + archive_test::quoted(zip)).output);
    std::vector<std::string> members;
    for (std::string line; std::getline(names, line);) members.push_back(line);
    // zipinfo -1 prints one name a line in archive order, so this checks the order and the lack of
    // a folder prefix as well as the names.
    EXPECT_EQ(members, (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}));
    EXPECT_TRUE(setup.disk.fake().form_faults().empty());
    EXPECT_TRUE(tmp.clean());
}

}  // namespace
