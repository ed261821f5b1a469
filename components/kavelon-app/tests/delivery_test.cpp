// The delivery panel against a recording backend, the frames it sends, and
// the window's LAN view drawn headless.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>

#include "export/delivery_window.hpp"
#include "gallery_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DeliveryFile;
using kavelon_app::DeliveryPanel;
using kavelon_app::DeliveryProgress;
using kavelon_app::DeliverySession;
using kavelon_app::InternetPhase;
using kavelon_app::InternetProgress;
using kavelon_app::LanStatus;
using kavelon_domain::PhotoId;
using kavelon_settings::DeliveryContent;

// A complete session with every optional part filled in. The default of 3 files is where the 3 in
// the expected status lines comes from.
DeliverySession session(std::uint64_t files = 3) {
    DeliverySession s;
    s.pairing_url = "http://127.0.0.1:5000/pair?token=t";
    // The modules form a square given row by row, so a side of 2 needs 2 * 2 = 4 entries.
    s.qr_size = 2;
    s.qr_modules = {true, false, false, true};
    s.fingerprint = "ABC-DEF";
    s.webdav_url = "http://127.0.0.1:5000/dav";
    s.webdav_password = "secret-pass";
    s.total_files = files;
    s.total_bytes = 3000;
    return s;
}

// Builds one backend answer that includes the session details. Tests that need a report without
// them reset the session afterwards.
DeliveryProgress report(LanStatus status, std::optional<std::string> device = std::nullopt, std::uint64_t delivered = 0) {
    DeliveryProgress p;
    p.session = session();
    p.status = status;
    p.device = std::move(device);
    p.delivered = delivered;
    return p;
}

// Drives the panel alone, with no app or window. Time passes only when a test calls tick, and the
// journal shows what each call asked of the backend.
class Panel : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    // The language is shared by the whole process, so it is set back after each test instead of
    // staying English for the tests that follow.
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // Has to come before backend, which is constructed from it.
    std::shared_ptr<app_test::Journal> journal = std::make_shared<app_test::Journal>();
    app_test::RecordingDelivery backend{journal};
    DeliveryPanel panel;
    std::vector<DeliveryFile> one{{"IMG_1.JPG", "/photos/IMG_1.JPG", std::nullopt, false, 92}};
};

// A refusal still opens the panel, because its status line is where the user reads the reason.
TEST_F(Panel, RefusalsNeverReachTheBackendAndStopThePolling) {
    panel.begin(nullptr, one);
    EXPECT_EQ(panel.status_text(), "Sending to a device is available in the desktop version.");
    panel.begin(&backend, {});
    EXPECT_TRUE(panel.open);
    EXPECT_EQ(panel.status_text(), "Select frames to send.");
    // Neither a missing backend nor an empty list starts a session, so there is nothing to poll
    // and the journal must still be empty.
    EXPECT_FALSE(panel.tick(&backend));
    EXPECT_TRUE(journal->entries().empty());

    // A failure to start is different: the backend's own text becomes the status, and the panel
    // does not count as running.
    backend.start_answer = std::unexpected(std::string("delivery runtime unavailable"));
    panel.begin(&backend, one);
    EXPECT_EQ(panel.status_text(), "delivery runtime unavailable");
    EXPECT_FALSE(panel.running);
}

TEST_F(Panel, LanLinesInBothLanguages) {
    // Each row is one report and its line in both languages. The default report has no session and
    // reads as still preparing, and a paired device without a name leaves the part before the
    // colon empty.
    const struct {
        DeliveryProgress report;
        const char* en;
        const char* ru;
    } cases[] = {
        {DeliveryProgress{}, "Preparing the transfer…", "Подготовка передачи…"},
        {report(LanStatus::AwaitingPairing), "Waiting for a device… files: 3", "Ожидание устройства… файлов: 3"},
        {report(LanStatus::Paired, "Pixel", 1), "Pixel: delivered 1 of 3", "Pixel: передано 1 из 3"},
        {report(LanStatus::Paired), ": delivered 0 of 3", ": передано 0 из 3"},
        {report(LanStatus::Completed, "Pixel", 3), "All frames delivered: 3", "Все кадры переданы: 3"},
        {report(LanStatus::Expired), "The transfer session expired", "Срок сессии передачи истёк"},
    };
    for (const auto& c : cases) {
        panel.begin(&backend, one);
        backend.reports = {c.report};
        EXPECT_FALSE(panel.tick(&backend));
        EXPECT_EQ(panel.status_text(), c.en);
        // No tick happens between the two checks, so the line must be composed when it is asked
        // for. A stored text would stay English after the switch.
        i18n::set_current_lang(i18n::Lang::Ru);
        EXPECT_EQ(panel.status_text(), c.ru);
        i18n::set_current_lang(i18n::Lang::En);
    }
}

// Completed and expired sessions stay open so the result can be read, while a revoked one resets
// the panel within the tick that reports it.
TEST_F(Panel, EndedSessionsStopOnceAndRevokedResetsInTheSameTick) {
    for (const LanStatus end : {LanStatus::Completed, LanStatus::Expired}) {
        // Each round gets its own journal, which lets the full list of calls be compared. The
        // fixture's backend keeps the journal it was built with.
        journal = std::make_shared<app_test::Journal>();
        app_test::RecordingDelivery b(journal);
        panel.begin(&b, one);
        b.reports = {report(end)};
        EXPECT_FALSE(panel.tick(&b));
        // The first tick read the ending and stopped the session, so this one must not ask for
        // progress again.
        EXPECT_FALSE(panel.tick(&b));  // no more polling
        EXPECT_TRUE(panel.open);
        EXPECT_TRUE(panel.finished);
        panel.finish(&b);  // not stopped a second time
        // The sequence is exact: one start with one file, one poll and one stop, although finish
        // was called after the session had already been stopped.
        EXPECT_EQ(journal->entries(), (std::vector<std::string>{"delivery.start 1", "delivery.progress", "delivery.stop"}));
        EXPECT_FALSE(panel.open);
    }
    panel.begin(&backend, one);
    backend.reports = {report(LanStatus::Revoked)};
    // True tells the caller that the panel was reset, whereas the ended sessions above return
    // false and leave it open.
    EXPECT_TRUE(panel.tick(&backend));
    EXPECT_FALSE(panel.open);
    EXPECT_FALSE(panel.session);
    EXPECT_EQ(panel.status_text(), "Preparing the transfer…");  // never "Transfer session ended"
}

TEST_F(Panel, AReportWithoutDetailsKeepsTheSessionAndAnErrorFreezesThePart) {
    panel.begin(&backend, one);
    DeliveryProgress bare = report(LanStatus::Paired);
    bare.session.reset();
    // One report is used per tick: full details, then a new status without a session, then an
    // error.
    backend.reports = {report(LanStatus::AwaitingPairing), bare, std::unexpected(std::string("disk gone"))};
    panel.tick(&backend);
    panel.tick(&backend);
    // The second report had no session, so the details from the first must remain; otherwise the
    // pairing code would vanish as soon as a device is paired. Its status is still taken over.
    EXPECT_EQ(panel.session, session());
    EXPECT_EQ(panel.progress.status, LanStatus::Paired);
    panel.tick(&backend);
    EXPECT_EQ(panel.status_text(), "disk gone");
    // After an error the panel stops asking, so another tick adds no call and the error text stays
    // readable.
    const auto calls = journal->entries().size();
    panel.tick(&backend);
    EXPECT_EQ(journal->entries().size(), calls);
}

TEST_F(Panel, SpeedLine) {
    // The unit is chosen before rounding: 1,048,575 bytes in one second is just under 1 MiB and
    // prints as 1024.0 KiB/s, while one byte more gives 1.0 MiB/s. 1,500 bytes in 2 seconds is 750
    // / 1024 = 0.73, shown as 0.7. Without bytes or without elapsed time there is no line, which
    // also avoids dividing by zero.
    const struct {
        std::uint64_t bytes, seconds;
        std::optional<std::string> line;
    } cases[] = {
        {1'048'575, 1, "Speed: 1024.0 KiB/s"},
        {1'048'576, 1, "Speed: 1.0 MiB/s"},
        {1'500, 2, "Speed: 0.7 KiB/s"},
        {0, 5, std::nullopt},
        {1'000, 0, std::nullopt},
        {3 * 1'048'576, 2, "Speed: 1.5 MiB/s"},
    };
    for (const auto& c : cases) {
        panel.progress.delivered_bytes = c.bytes;
        panel.progress.elapsed_seconds = c.seconds;
        EXPECT_EQ(panel.speed_text(), c.line) << c.bytes << " in " << c.seconds;
    }
    i18n::set_current_lang(i18n::Lang::Ru);
    panel.progress = {};
    panel.progress.delivered_bytes = 2048;
    panel.progress.elapsed_seconds = 1;
    EXPECT_EQ(panel.speed_text(), "Скорость: 2.0 KiB/s");
}

TEST_F(Panel, InternetReportWithoutATotalKeepsTheRequestsAndEndsOnce) {
    kavelon_app::InternetRequest request;
    // The same file twice is enough to make the request's total 2, the number that must survive a
    // report without one.
    request.frames = {one[0], one[0]};
    request.token = " t ";
    panel.begin_internet(&backend, request);
    ASSERT_TRUE(panel.internet.running);
    EXPECT_EQ(panel.internet.progress.files_total, 2u);
    // files_total is left unset here. Taken over as it is, it would replace the 2 known from the
    // request and spoil the "1 of 2" line.
    InternetProgress r;
    r.phase = InternetPhase::Transferring;
    r.files_done = 1;
    backend.internet_report = r;
    panel.tick(&backend);
    EXPECT_EQ(panel.internet.progress.files_total, 2u);
    EXPECT_EQ(panel.internet_status_text(), "Frames sent: 1 of 2");
    r.phase = InternetPhase::Done;
    r.files_done = 2;
    backend.internet_report = r;
    panel.tick(&backend);
    EXPECT_TRUE(panel.finished);
    panel.finish(&backend);
    const auto calls = journal->entries();
    // From the start through both ticks to finish, only the internet part is stopped. The entries
    // are compared whole, so the LAN stop is counted separately and must not occur.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "delivery.stop_internet"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "delivery.stop"), 0);
}

// The frames a delivery sends, from a gallery and the stored edits.
class Frames : public app_test::AppFixture {
protected:
    // A, B and C are real local files, D lives on a remote disk, and only B has a saved edit.
    // Those differences decide which names each delivery setting yields.
    void SetUp() override {
        AppFixture::SetUp();
        kavelon_gallery::Gallery g;
        for (const char* name : {"A.jpg", "B.jpg", "C.jpg"}) {
            std::ofstream(dir.path() / name) << name;
            kavelon_gallery::GalleryItem item;
            item.id = PhotoId(name);
            item.name = name;
            item.media_path = dir.path() / name;
            g.items.push_back(std::move(item));
        }
        kavelon_gallery::GalleryItem remote;
        remote.id = PhotoId("D.jpg");
        remote.name = "D.jpg";
        remote.media_path = fs::path("yadisk://disk/D.jpg");
        g.items.push_back(std::move(remote));
        app->gallery.gallery = std::move(g);
        app->catalogue.edits.attach_backend(edits);
        // The saved edit is stored with the version of the file it was made for, so the version
        // can only be taken once B.jpg has been written.
        const std::string version = *kavelon_edit::edit_store::local_source_version(dir.path() / "B.jpg");
        edits->rows[PhotoId("B.jpg")] = {app_test::turned(1), version};
        // Checked in reverse of the gallery's order, so a delivery that followed the selection
        // would come out as C, B, A and fail.
        app->selection.check_only(app_test::photo_ids({"D.jpg", "C.jpg", "B.jpg", "A.jpg"}));
        // Differs from the 92 used for hand-made entries, which shows that the value comes from
        // the settings.
        app->chrome.general.quality = 77;
    }
    std::vector<std::string> names(const std::vector<DeliveryFile>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f.name + (f.edited ? " edited" : ""));
        return out;
    }

    kavelon_base::TempDir dir;
    std::shared_ptr<app_test::JournalEdits> edits = std::make_shared<app_test::JournalEdits>(journal);
};

TEST_F(Frames, GalleryOrderLocalFilesOnlyByTheDeliveryContent) {
    // Edited renames every frame, with or without a saved edit. Both adds an edited copy only for
    // B, directly after its original, so A and C appear once. D is missing from each list because
    // it has no local file.
    const struct {
        DeliveryContent content;
        std::vector<std::string> names;
    } cases[] = {
        {DeliveryContent::Originals, {"A.jpg", "B.jpg", "C.jpg"}},
        {DeliveryContent::Edited, {"A_ed.jpg edited", "B_ed.jpg edited", "C_ed.jpg edited"}},
        {DeliveryContent::Both, {"A.jpg", "B.jpg", "B_ed.jpg edited", "C.jpg"}},
    };
    for (const auto& c : cases) {
        app->chrome.general.delivery = c.content;
        const auto files = app->delivery_files();
        EXPECT_EQ(names(files), c.names);
        for (const auto& f : files) {
            EXPECT_EQ(f.export_quality, 77);
            // The flag and the recipe must agree, since the recipe is what turns the original into
            // the edited frame.
            EXPECT_EQ(f.edited, f.recipe.has_value());
            // The path goes on pointing at the source file even when the name to be delivered is
            // A_ed.jpg, so both must begin with the same letter.
            EXPECT_EQ(f.path.filename().string().substr(0, 1), f.name.substr(0, 1));
        }
    }
    app->chrome.general.delivery = DeliveryContent::Edited;
    const auto files = app->delivery_files();
    EXPECT_EQ(files[0].recipe, kavelon_domain::EditRecipe{});  // no saved edit: the default recipe
    EXPECT_EQ(files[1].recipe, app_test::turned(1));
}

TEST_F(Frames, NoGalleryOrOnlyDiskFramesAskForFrames) {
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    // The only checked frame is remote. It is filtered out, and the panel then asks for frames as
    // if nothing had been selected.
    app->selection.check_only(app_test::photo_ids({"D.jpg"}));
    EXPECT_TRUE(app->delivery_files().empty());
    app->exports.delivery.begin(app->backends.delivery.get(), app->delivery_files());
    EXPECT_EQ(app->exports.delivery.status_text(), "Select frames to send.");
    app->gallery.gallery.reset();
    EXPECT_TRUE(app->delivery_files().empty());
}

// ImGui hashes a window's name from "###" on, so the id is found whatever the visible, translated
// title in front of it says.
ImGuiWindow* window(const char* id) { return ImGui::FindWindowByID(ImHashStr((std::string("###") + id).c_str())); }

class DeliveryWindowTest : public app_test::AppFixture {
protected:
    // The view is taken by value, so edits made while drawing do not reach the caller's copy, and
    // the answer is dropped. A test can draw one view several times with small changes.
    std::string drawn(kavelon_app::DeliveryWindowView view) {
        std::string text;
        ui.frame([&] {
            ImGui::SetNextWindowSize(ImVec2(700.0f, 0.0f));  // wide enough for every line
            ImGui::Begin("delivery_probe");
            ImGui::LogToBuffer();
            kavelon_app::DeliveryAnswer answer;
            kavelon_app::render_delivery_window(view, answer);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
};

TEST_F(DeliveryWindowTest, QrSideIsTheWidthClampedTo160Through320) {
    EXPECT_EQ(kavelon_app::qr_side(100.0f), 160.0f);
    EXPECT_EQ(kavelon_app::qr_side(240.0f), 240.0f);
    EXPECT_EQ(kavelon_app::qr_side(500.0f), 320.0f);
}

TEST_F(DeliveryWindowTest, LanViewShowsCodeWebDavContentAndLines) {
    kavelon_app::DeliveryWindowView view;
    view.session = session();
    view.status = LanStatus::AwaitingPairing;
    view.status_text = "Waiting for a device… files: 3";
    view.speed_text = "Speed: 1.0 MiB/s";
    const std::string text = drawn(view);
    for (const char* expected : {"Scan the code with your phone", "Confirmation code: ABC-DEF", "WebDAV access (read-only)",
                                 "Any user name; password below. Read-only", "http://127.0.0.1:5000/dav", "secret-pass",
                                 "Sending frames: 3", "What to send to the device", "Originals and edited",
                                 "Waiting for a device… files: 3", "Speed: 1.0 MiB/s", "Finish"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // The pairing link contains the token and may only appear as the drawn code, not as readable
    // text.
    EXPECT_EQ(text.find("pair?token"), std::string::npos);  // the link only as the code

    // Once the session has ended there is nothing left to pair, so the code goes, while the frame
    // count stays.
    view.status = LanStatus::Completed;
    const std::string ended = drawn(view);
    EXPECT_EQ(ended.find("Confirmation code"), std::string::npos);
    EXPECT_NE(ended.find("Sending frames: 3"), std::string::npos);

    // The address is still set, so this shows that the WebDAV part depends on the password being
    // there.
    view.session->webdav_password.reset();
    view.status = LanStatus::Paired;
    EXPECT_EQ(drawn(view).find("WebDAV"), std::string::npos);
}

TEST_F(DeliveryWindowTest, OpensFromTheMenuKeyAndClosesLikeFinish) {
    auto backend = std::make_shared<app_test::RecordingDelivery>(journal);
    app->backends.delivery = backend;
    backend->reports = {report(LanStatus::AwaitingPairing)};
    app->exports.delivery.begin(backend.get(), {{"A.jpg", "/p/A.jpg", std::nullopt, false, 92}});
    frame();
    // WasActive tells whether the window was drawn in the frame before, so a second frame is
    // needed for it to reflect the first.
    frame();
    ImGuiWindow* w = window("kavelon_delivery_window");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->WasActive);
    EXPECT_STREQ(w->Name, "Send to device###kavelon_delivery_window");
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->exports.delivery.open);
    const auto calls = journal->entries();
    EXPECT_EQ(calls.back(), "delivery.stop");
}

TEST_F(DeliveryWindowTest, AContentChangeIsSavedAndRestartsTheSessionAndAClosedWindowFinishes) {
    auto backend = std::make_shared<app_test::RecordingDelivery>(journal);
    app->backends.delivery = backend;
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    kavelon_gallery::Gallery g;
    kavelon_gallery::GalleryItem item;
    item.id = PhotoId("A.jpg");
    item.name = "A.jpg";
    item.media_path = fs::path("/photos/A.jpg");
    g.items.push_back(item);
    app->gallery.gallery = std::move(g);
    app->selection.check_only(app_test::photo_ids({"A.jpg"}));
    // Starts the first session from the selected original, so the restart below has something to
    // replace.
    app->exports.delivery.begin(backend.get(), app->delivery_files());

    kavelon_app::DeliveryWindowView view;
    view.content = DeliveryContent::Edited;
    // The answer's second field reports the changed content. The choice must be saved and the
    // session started again, because the running one was given the old list of files.
    kavelon_app::apply_delivery_answer(*app, view, {false, true});
    EXPECT_EQ(app->chrome.general.delivery, DeliveryContent::Edited);
    ASSERT_EQ(backend->started.size(), 2u);
    // The list was built anew for the second start, under the edited name, not reused from the
    // first.
    EXPECT_EQ(backend->started[1][0].name, "A_ed.jpg");
    const auto calls = journal->entries();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "settings.set app_settings"), calls.end());
    EXPECT_TRUE(app->exports.delivery.open);

    app->exports.delivery.open = false;  // the title bar's close button
    // An empty answer with a closed panel has to end the session just as the Finish button would.
    kavelon_app::apply_delivery_answer(*app, view, {});
    EXPECT_EQ(journal->entries().back(), "delivery.stop");
    EXPECT_FALSE(app->exports.delivery.running);
}

}  // namespace
