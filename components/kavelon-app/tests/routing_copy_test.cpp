/*
 * Covers copying selected frames into a routing folder, from the choice of folder and layout to
 * the toasts, status line and export marks at the end. A request either stops with a status, waits
 * for confirmation, or starts a background session, and later frames collect the result, so the
 * tests keep drawing frames until the session is gone. The flow tests share a fixture with two
 * small JPEGs scanned into the gallery. The others call the rules for reports, print formats,
 * links and preview lines directly, without an application object.
 */
#include <chrono>
#include <fstream>
#include <thread>

#include "../../kavelon-image/tests/support/image_builders.hpp"
#include "kavelon_app/export/routing_results.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_settings/labels.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "support.hpp"
#include "windows/routing_windows.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::ExportOutcome;
using kavelon_app::ExportToast;
using kavelon_domain::PhotoId;
using kavelon_export::IsoExportReport;
using kavelon_export::RoutingCopyReport;
using kavelon_ui::ToastKind;

// An outcome as it reads in the current language.
struct SaidToast {
    std::string text;
    ToastKind kind;
    // The cases here expect a folder path, or nothing when no folder is known.
    std::optional<std::string> action;
    friend bool operator==(const SaidToast&, const SaidToast&) = default;
};
struct SaidOutcome {
    std::vector<SaidToast> toasts;
    std::optional<std::string> status;
    bool exported = false;
    friend bool operator==(const SaidOutcome&, const SaidOutcome&) = default;
};
// Turns the messages into text at the moment of the call, so the language must be set before.
// Plain strings also let whole outcomes be compared with ==.
SaidOutcome said(const ExportOutcome& outcome) {
    SaidOutcome out{{}, std::nullopt, outcome.exported};
    for (const auto& toast : outcome.toasts) out.toasts.push_back({toast.text.str(), toast.kind, toast.action});
    if (outcome.status) out.status = outcome.status->str();
    return out;
}

TEST(RoutingResults, ReportsBecomeToastsAndStatus) {
    i18n::set_current_lang(i18n::Lang::En);
    const std::optional<std::string> active = "/out";
    RoutingCopyReport copied;
    copied.folder = "/out/print";
    copied.copied = 3;
    // With nothing newly written the outcome is an error and `exported` stays false, although the
    // files are already there.
    RoutingCopyReport existing;
    existing.existing = 2;
    // Holds both errors and files outside the source. Only the errors reach the status; the count
    // of 4 appears in the next report, which has no errors.
    RoutingCopyReport errors;
    errors.copied = 1;
    errors.outside = 4;
    errors.errors = {"a.jpg: boom", "b.jpg: boom"};
    RoutingCopyReport outside;
    outside.copied = 1;
    outside.outside = 4;
    // Edited copies and links get a toast each, while the status gives their sum, 2 + 5 = 7. The
    // zero count of plain copies adds no toast.
    RoutingCopyReport mixed;
    mixed.folder = "/out";
    mixed.edited = 2;
    mixed.linked = 5;
    const struct {
        RoutingCopyReport report;
        std::optional<std::string> active;
        SaidOutcome outcome;
    } cases[] = {
        {copied, active,
         {{{"Copied 3 files to /out/print", ToastKind::Success, "/out/print"}}, "Copied 3 files to /out/print", true}},
        {[] {
             // Neither the report nor the caller names a folder, so the toast becomes a warning
             // without an action and there is no status.
             RoutingCopyReport r;
             r.copied = 3;
             return r;
         }(),
         std::nullopt,
         {{{"Copied 3 files", ToastKind::Warning, std::nullopt}}, std::nullopt, true}},
        {existing, active,
         {{{"Already copied: 2 files — the second copy was skipped.", ToastKind::Error, "/out"}},
          "Copied 0 files to /out",
          false}},
        {errors, active,
         {{{"Copied 1 files to /out", ToastKind::Success, "/out"}}, "Copied 1 files with 2 errors", true}},
        {outside, active,
         {{{"Copied 1 files to /out", ToastKind::Success, "/out"}}, "Copied 1 files; skipped outside the source: 4",
          true}},
        {mixed, active,
         {{{"Exported edited copies: 2", ToastKind::Success, "/out"}, {"Created 5 links", ToastKind::Success, "/out"}},
          "Copied 7 files to /out",
          true}},
    };
    for (const auto& c : cases) EXPECT_EQ(said(kavelon_app::routing_copy_outcome(c.report, c.active)), c.outcome);

    // One skipped file takes over the status, while the toast still reports the 2 images and 9
    // files. With nothing skipped, as in the next report, toast and status say the same.
    const IsoExportReport images{{"/out/volume-001.iso", "/out/volume-002.iso"}, {"big.jpg"}, {}, 9, 0, false};
    EXPECT_EQ(said(kavelon_app::disc_images_outcome(images, active)), (SaidOutcome{{{"Images written: 2, files: 9", ToastKind::Success, "/out"}},
                             "Skipped, does not fit a volume: 1",
                             true}));
    const IsoExportReport written{{"/out/volume-001.iso"}, {}, {}, 2, 0, false};
    EXPECT_EQ(said(kavelon_app::disc_images_outcome(written, active)), (SaidOutcome{{{"Images written: 1, files: 2", ToastKind::Success, "/out"}},
                             "Images written: 1, files: 2",
                             true}));
    // With no image written there is no toast, and the errors are joined with "; " in the status.
    const IsoExportReport failed{{}, {}, {"a.jpg: gone", "b.jpg: gone"}, 0, 0, false};
    EXPECT_EQ(said(kavelon_app::disc_images_outcome(failed, active)), (SaidOutcome{{}, "a.jpg: gone; b.jpg: gone", false}));
    EXPECT_EQ(said(kavelon_app::disc_images_outcome({}, active)), (SaidOutcome{{}, "No image could be written", false}));
    // This differs from the empty report above only in the last flag, which silences the status as
    // well.
    EXPECT_EQ(said(kavelon_app::disc_images_outcome({{}, {}, {}, 0, 0, true}, active)), (SaidOutcome{{}, std::nullopt, false}));

    // The same reports are converted again, which shows that the text follows the language set at
    // this point.
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(kavelon_app::routing_copy_outcome(copied, active).toasts[0].text, "Скопировано файлов: 3 ➡ /out/print");
    EXPECT_EQ(kavelon_app::disc_images_outcome({}, active).status, "Образы не записаны");
}

// Holds the source and target folders and the ids of the two scanned frames. No routing folder is
// set here, so each test chooses its own.
class RoutingCopyFlow : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The log buffer is shared by the whole process, so entries from earlier tests would
        // otherwise be found by the log check below.
        kavelon_ui::log_buffer::clear();
        for (const char* name : {"a.jpg", "b.jpg"}) {
            const auto jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(8, 6), 8, 6);
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before the folder is scanned.
            std::ofstream(photos / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        }
        ASSERT_EQ(app->scan_folder_sync(photos), 2u);
        for (const auto& item : app->gallery.gallery->items) ids.push_back(item.id);
    }
    // The session is collected by frames, so sleeping alone would never end it. The pause gives
    // the worker time, and 2000 rounds of 2 ms limit a stuck copy to a little over 4 seconds of
    // waiting. The assertion leaves only this helper, not the calling test.
    void wait_for_copy() {
        for (int i = 0; i < 2000 && app->exports.routing_session; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(app->exports.routing_session);
    }

    // Must stay above `photos` and `out`: members are initialised in order of declaration and both
    // use this path.
    kavelon_base::TempDir tmp;
    fs::path photos = [this] {
        fs::create_directories(tmp / "photos");
        return tmp / "photos";
    }();
    // Not created here, because several tests check that a stopped request leaves it absent.
    fs::path out = tmp / "out";
    std::vector<PhotoId> ids;
};

TEST_F(RoutingCopyFlow, WithoutAnActiveFolderTheWindowOpens) {
    app->copy_ids_to_routing_folder(ids);
    EXPECT_TRUE(app->windows.routing);
    EXPECT_EQ(app->chrome.status, "Choose a routing folder first: no active folder is set.");
    // Index 3 with a single folder counts as no active folder, so the window must open just as
    // with none set.
    app->exports.routing = {{out.string()}, 3};  // past the end: none
    app->windows.routing = false;
    app->copy_ids_to_routing_folder(ids);
    EXPECT_TRUE(app->windows.routing);
    // The folder is valid now, so the empty selection is what stops the request.
    app->exports.routing.active = 0;
    app->copy_ids_to_routing_folder({});
    EXPECT_EQ(app->chrome.status, "Select a frame or highlight frames to copy.");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RoutingCopyFlow, CopiedFramesAreMarkedAndASecondCopyKeepsThem) {
    app->exports.routing = {{out.string()}, 0};
    app->copy_ids_to_routing_folder(ids);
    EXPECT_EQ(app->chrome.status, "Copying frames…");
    ASSERT_TRUE(app->exports.routing_copy);
    EXPECT_FALSE(app->exports.routing_copy->reads_remote);
    wait_for_copy();
    EXPECT_EQ(app->chrome.status, "Copied 2 files to " + out.string());
    EXPECT_TRUE(fs::exists(out / "a.jpg") && fs::exists(out / "b.jpg"));
    for (const auto& id : ids) EXPECT_TRUE(app->exports.exported.contains(id));
    EXPECT_EQ(app->site.session_counters.photos_exported, 2u);
    ASSERT_FALSE(app->chrome.toasts.entries().empty());
    EXPECT_EQ(app->chrome.toasts.entries().back().kind, ToastKind::Success);

    // Emptied so that a mark set by the second copy would be visible. That copy finds both files
    // in place and writes none.
    app->exports.exported.clear();
    app->copy_ids_to_routing_folder(ids);
    wait_for_copy();
    EXPECT_EQ(app->chrome.status, "Copied 0 files to " + out.string());
    EXPECT_EQ(app->chrome.toasts.entries().back().kind, ToastKind::Error);
    EXPECT_TRUE(app->exports.exported.empty()) << "nothing written, nothing marked";
}

// Finishes at once with one written file.
class FinishedArchive final : public kavelon_app::ArchiveBackend {
public:
    // Choosing nothing is enough here, since the test installs the running archive itself.
    std::optional<fs::path> choose_destination(const std::string&, const std::optional<fs::path>&) override {
        return std::nullopt;
    }
    std::expected<void, std::string> start(const fs::path&, std::vector<kavelon_app::ArchiveEntry>) override { return {}; }
    void shutdown() override {}
    std::optional<kavelon_app::ArchiveResult> take_result() override {
        // The result is handed out once; later polls get nothing, as from a backend that has gone
        // idle.
        if (taken) return std::nullopt;
        taken = true;
        kavelon_app::ArchiveSummary summary;
        // Larger than the count expected afterwards, so adding the archive's files to the session
        // counter would show.
        summary.files = 2;
        return summary;
    }
    bool taken = false;
};

TEST_F(RoutingCopyFlow, AFrameCopiedTwiceCountsOnceAndAnArchiveAddsNone) {
    const fs::path second = tmp / "second";
    app->exports.routing = {{out.string(), second.string()}, 0};
    // The same single frame goes to two folders. Two files are written, but the counter goes by
    // frame and stays at 1.
    const std::vector<PhotoId> first{ids[0]};
    app->copy_ids_to_routing_folder(first);
    wait_for_copy();
    app->exports.routing.active = 1;
    app->copy_ids_to_routing_folder(first);
    wait_for_copy();
    ASSERT_TRUE(fs::exists(out / "a.jpg") && fs::exists(second / "a.jpg")) << "both copies were written";
    EXPECT_EQ(app->site.session_counters.photos_exported, 1u);

    app->backends.archive = std::make_shared<FinishedArchive>();
    // Marks an archive as running without starting one, so the next frame polls the backend and
    // takes its result. There is no cancel flag to share, hence the null.
    app->exports.archive = kavelon_app::RunningExport{false, nullptr};
    frame();
    EXPECT_FALSE(app->exports.archive) << "the archive's result was taken";
    EXPECT_EQ(app->site.session_counters.photos_exported, 1u);
    EXPECT_FALSE(app->exports.exported.contains(ids[1]));
}

TEST_F(RoutingCopyFlow, StartsThatStopBeforeCopying) {
    app->exports.routing = {{out.string()}, 0};
    auto& layout = app->exports.layout;
    layout.by_tags = true;
    // A layout root that climbs out of the target folder is refused before a session starts, and
    // the status quotes it.
    layout.root = "../x";
    app->copy_ids_to_routing_folder(ids);
    EXPECT_NE(app->chrome.status.str().find("“../x”"), std::string::npos) << app->chrome.status;
    EXPECT_FALSE(app->exports.routing_session);

    layout.root = "print";
    layout.volumes = true;
    layout.capacity = kavelon_settings::CapacityProfile::Custom;
    // With a custom capacity of 0 no file fits, so both frames are skipped and the count in the
    // status is 2.
    layout.custom_mib = 0;
    app->copy_ids_to_routing_folder(ids);
    EXPECT_EQ(app->chrome.status, "No file fits the chosen volume: 2");
    EXPECT_FALSE(app->exports.routing_session);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RoutingCopyFlow, FramesInSeveralFoldersWaitForTheConfirmation) {
    app->exports.routing = {{out.string()}, 0};
    app->exports.layout.for_print = true;
    app->exports.layout.formats = {"10x15", "13x18"};
    // At 1 dpi a 13x18 cm print needs only about 5 x 7 pixels, so even these tiny frames are large
    // enough for both formats.
    app->exports.layout.dpi = 1;  // the 8 x 6 frames fill both
    app->copy_ids_to_routing_folder(std::span(ids).first(1));
    // One frame goes into two format folders: `spread` counts the frame and `files` its 2 copies.
    // Nothing runs until the user answers.
    ASSERT_TRUE(app->exports.pending);
    EXPECT_EQ(app->exports.pending->spread, 1u);
    EXPECT_EQ(app->exports.pending->files, 2u);
    EXPECT_TRUE(app->exports.confirm_open);
    EXPECT_FALSE(app->exports.routing_session);
    // Closing the confirmation also drops the planned export, so it cannot start later.
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->exports.pending || app->exports.confirm_open);

    // With a single format the frame lands in one folder, and the copy starts without asking.
    app->exports.layout.formats = {"13x18"};
    app->copy_ids_to_routing_folder(std::span(ids).first(1));
    EXPECT_FALSE(app->exports.pending);
    EXPECT_TRUE(app->exports.routing_session);
    wait_for_copy();
    EXPECT_TRUE(fs::exists(out / "print" / "13x18"));
}

TEST_F(RoutingCopyFlow, DiscImagesGoIntoTheActiveFolder) {
    app->exports.routing = {{out.string()}, 0};
    app->exports.layout.volumes = true;
    app->exports.layout.vol_format = kavelon_settings::VolumeFormat::Iso;
    app->copy_ids_to_routing_folder(ids);
    EXPECT_EQ(app->chrome.status, "Writing ISO images…");
    // Disc images run in their own session, which wait_for_copy() does not watch, so the same
    // bounded polling is repeated here.
    for (int i = 0; i < 2000 && app->exports.disc_session; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(app->chrome.toasts.entries().back().text, "Images written: 1, files: 2");
    EXPECT_TRUE(fs::exists(out / "volume-001.iso"));
}

TEST_F(RoutingCopyFlow, ARemoteCopyStopsWithTheSourceAndALocalOneRunsOn) {
    app->exports.routing = {{out.string()}, 0};
    app->copy_ids_to_routing_folder(ids);
    // A copy of the shared flag, so it can still be read after the application has dropped its
    // record of the export.
    const auto local_cancel = app->exports.routing_copy->cancel;
    app->reset_gallery_state(ui);
    EXPECT_TRUE(app->exports.routing_session) << "local frames keep copying";
    EXPECT_FALSE(local_cancel->load());

    // A hand-built session over a remote path takes the place of the local one, so no network
    // source has to be opened.
    app->exports.routing_session = kavelon_export::RoutingCopySession::spawn(
        {{{"yadisk://disk/a.jpg", "a.jpg", "", std::nullopt, true}}, out, std::nullopt, false, 92}, nullptr);
    app->exports.routing_copy = kavelon_app::RunningExport{true, app->exports.routing_session->cancel()};
    const auto remote_cancel = app->exports.routing_copy->cancel;
    app->reset_gallery_state(ui);
    // Resetting the gallery raises the flag and forgets the session in the same call, without
    // waiting for another frame to collect it.
    EXPECT_TRUE(remote_cancel->load());
    EXPECT_FALSE(app->exports.routing_session || app->exports.routing_copy);
    bool logged = false;
    for (const auto& entry : kavelon_ui::log_buffer::snapshot()) {
        logged = logged || (entry.target == "export" && entry.message == "копирование остановлено: открыт другой источник");
    }
    EXPECT_TRUE(logged);
}

TEST_F(RoutingCopyFlow, RemovingAFolderKeepsTheActiveOneInPlace) {
    // Removing index 1 leaves an active 0 alone, clears an active 1, and moves an active 2 down to
    // 1 so that it still names "/c".
    const struct {
        std::size_t active, removed;
        std::optional<std::size_t> after;
    } cases[] = {{0, 1, 0}, {1, 1, std::nullopt}, {2, 1, 1}};
    for (const auto& c : cases) {
        app->exports.routing = {{"/a", "/b", "/c"}, c.active};
        kavelon_app::RoutingAnswer answer;
        answer.remove = c.removed;
        kavelon_app::apply_routing_answer(*app, answer);
        EXPECT_EQ(app->exports.routing.folders, (std::vector<std::string>{"/a", "/c"}));
        EXPECT_EQ(app->exports.routing.active, c.after) << c.active;
    }
    // The spaces around the path are trimmed, missing parent folders are created, and the new
    // folder becomes the active one.
    app->windows.routing_new_folder = "  " + (tmp / "made" / "deep").string() + " ";
    kavelon_app::RoutingAnswer create;
    create.create = true;
    kavelon_app::apply_routing_answer(*app, create);
    EXPECT_TRUE(fs::is_directory(tmp / "made" / "deep"));
    EXPECT_EQ(app->active_routing_folder(), (tmp / "made" / "deep").string());
    EXPECT_TRUE(app->windows.routing_new_folder.empty());

    // A plain file where a parent folder is needed makes creating the directory fail.
    std::ofstream(tmp / "plain") << "x";
    app->windows.routing_new_folder = (tmp / "plain" / "sub").string();
    kavelon_app::apply_routing_answer(*app, create);
    EXPECT_TRUE(app->chrome.status.str().starts_with("Could not create the folder: ")) << app->chrome.status;
    EXPECT_EQ(app->windows.routing_new_folder, (tmp / "plain" / "sub").string()) << "the field keeps its text";
}

TEST_F(RoutingCopyFlow, TheWindowsDrawTheirState) {
    app->exports.routing = {{out.string()}, 0};
    app->windows.routing = true;
    app->exports.layout.by_tags = true;
    app->exports.layout.root = "a/b";
    // Set directly, so the confirmation is drawn without planning a copy first.
    app->exports.pending = kavelon_app::PendingExport{ids, 1, 2, 2048};
    app->exports.confirm_open = true;
    frame();
    frame();
    EXPECT_TRUE(app->windows.routing);
    EXPECT_TRUE(app->exports.confirm_open) << "waits for an answer";
}

TEST_F(RoutingCopyFlow, TheTreeMenuSetsTheLayoutThenCopiesTheSelection) {
    auto fake = std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{});
    // Ownership moves to the application below. The raw pointer stays usable for reading stored
    // values as long as this backend is attached.
    auto* settings = fake.get();
    app->backends.settings.attach(std::move(fake));
    app->selection.checked = ids;
    using kavelon_app::TreeExportRequest;
    using kavelon_settings::ExportLayoutSetting;
    using kavelon_settings::VolumeFormat;
    // Expected flags for each request, all starting from true: Copy clears the three, ByTags keeps
    // tags and orientation but drops volumes, and IsoImages keeps all three and switches the
    // format.
    const struct {
        TreeExportRequest request;
        bool by_tags, by_orientation, volumes;
        VolumeFormat format;
    } cases[] = {
        {TreeExportRequest::Copy, false, false, false, VolumeFormat::Dirs},
        {TreeExportRequest::ByTags, true, true, false, VolumeFormat::Dirs},
        {TreeExportRequest::IsoImages, true, true, true, VolumeFormat::Iso},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        auto& layout = app->exports.layout;
        layout = {};
        // Everything is switched on first, so a flag that the request should clear cannot pass by
        // being false already.
        layout.by_tags = layout.by_orientation = layout.volumes = true;
        layout.dpi = 600;
        // Another folder is active at first, so the tree folder has to be appended and made
        // active, which gives index 1.
        app->exports.routing = {{"/elsewhere"}, 0};
        app->export_selection_to_tree_folder(out, c.request);
        EXPECT_EQ(app->exports.routing.folders, (std::vector<std::string>{"/elsewhere", out.string()}));
        EXPECT_EQ(app->exports.routing.active, 1u);
        EXPECT_EQ(std::tie(layout.by_tags, layout.by_orientation, layout.volumes, layout.vol_format),
                  std::tie(c.by_tags, c.by_orientation, c.volumes, c.format));
        EXPECT_EQ(layout.dpi, 600u) << "other fields stay";
        // The changed layout is written to the settings too, and decoding the stored text must
        // give back an equal value.
        EXPECT_EQ(ExportLayoutSetting::decode(settings->value("export_layout").value_or("")), layout);
        ASSERT_TRUE(settings->value("routing_folders"));
        if (c.request == TreeExportRequest::IsoImages) {
            EXPECT_TRUE(app->exports.disc_session);
            for (int i = 0; i < 2000 && app->exports.disc_session; ++i) {
                frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_TRUE(fs::exists(out / "volume-001.iso"));
        } else {
            EXPECT_TRUE(app->exports.routing_session);
            wait_for_copy();
        }
        // Files left over from this case would count as already copied in the next one.
        fs::remove_all(out);
    }
    // The folder list still holds both entries from the last case, so this request has to find the
    // tree folder instead of adding it.
    app->exports.layout = {};
    app->export_selection_to_tree_folder(out, TreeExportRequest::Copy);
    EXPECT_EQ(app->exports.routing.folders.size(), 2u) << "the same folder is not added twice";
    wait_for_copy();
    EXPECT_TRUE(fs::exists(out / "a.jpg") && fs::exists(out / "b.jpg"));
}

TEST(RoutingWindowRules, PrintFormatsKeepTheOrderOfChoice) {
    std::vector<std::string> formats;
    kavelon_app::toggle_print_format(formats, "A4");
    kavelon_app::toggle_print_format(formats, "10x15");
    EXPECT_EQ(formats, (std::vector<std::string>{"A4", "10x15"}));
    // Toggling a format that is present removes every occurrence, so one click is enough to switch
    // it off even when it is listed twice.
    formats = {"A4", "13x18", "A4"};  // a hand-edited list
    kavelon_app::toggle_print_format(formats, "A4");
    EXPECT_EQ(formats, (std::vector<std::string>{"13x18"}));
}

TEST(RoutingWindowRules, LinksAreOfferedOnlyForPlainCopies) {
    using kavelon_settings::ExportMode;
    using kavelon_settings::VolumeFormat;
    // Links need an export that includes originals and does not go into ISO images. Edited copies
    // alone hide the control, and so do volumes in ISO format.
    const struct {
        ExportMode mode;
        bool volumes;
        VolumeFormat format;
        bool shown;
    } cases[] = {
        {ExportMode::Originals, false, VolumeFormat::Iso, true},  // the format counts only with volumes
        {ExportMode::Both, true, VolumeFormat::Dirs, true},
        {ExportMode::Edited, false, VolumeFormat::Dirs, false},
        {ExportMode::Originals, true, VolumeFormat::Iso, false},
    };
    for (const auto& c : cases) {
        kavelon_settings::ExportLayoutSetting layout;
        layout.mode = c.mode;
        layout.volumes = c.volumes;
        layout.vol_format = c.format;
        // Set in every case, so the stored choice has no influence on whether the control is
        // shown.
        layout.links = true;
        EXPECT_EQ(kavelon_app::links_control_shown(layout), c.shown);
    }
    i18n::set_current_lang(i18n::Lang::En);
    EXPECT_EQ(kavelon_app::capacity_label(kavelon_settings::CapacityProfile::Dvd9), "DVD+R DL 8.5 GB");
    EXPECT_EQ(kavelon_app::capacity_label(kavelon_settings::CapacityProfile::Custom), "Custom size");
}

TEST(RoutingWindowRules, ThePreviewListsFiveVolumesAndFiveSkippedFiles) {
    i18n::set_current_lang(i18n::Lang::En);
    using kavelon_app::PreviewLine;
    using kavelon_app::PreviewLook;
    // An empty preview gives one faint hint in place of any totals.
    EXPECT_EQ(kavelon_app::preview_lines({}, true),
              (std::vector<PreviewLine>{{PreviewLook::Faint, "Select a frame or highlight frames to copy."}}));

    kavelon_export::ExportSummary preview;
    preview.frames = 7;
    preview.files = 14;
    preview.total_bytes = 14 * 2048;
    preview.missing = 3;
    // Seven volumes and, below, six skipped files both exceed the limit of five listed lines, so
    // each list ends with a remainder: 7 - 5 = 2 and 6 - 5 = 1.
    for (std::size_t n = 1; n <= 7; ++n) preview.volumes.push_back({n, 0, 2048});
    preview.volumes[0].files = 2;
    for (int n = 0; n < 6; ++n) preview.skipped.push_back("big" + std::to_string(n) + ".jpg");
    const auto lines = kavelon_app::preview_lines(preview, true);
    // Index 0 is the total and 1 the volume count; 2 to 6 list volumes and 7 their remainder; 8 to
    // 12 list skipped files and 13 their remainder; 14 tells of the 3 frames without a local path.
    // That makes 15 lines.
    ASSERT_EQ(lines.size(), 1u + 1 + 5 + 1 + 5 + 1 + 1);
    EXPECT_EQ(lines[1].text, "Volumes: 7");
    EXPECT_EQ(lines[2].text, "volume-001 · files: 2 · " + kavelon_settings::labels::format_size(2048));
    EXPECT_EQ(lines[7], (PreviewLine{PreviewLook::Faint, "…and 2 more volumes"}));
    EXPECT_EQ(lines[8], (PreviewLine{PreviewLook::Error, "Does not fit a volume: big0.jpg"}));
    EXPECT_EQ(lines[13], (PreviewLine{PreviewLook::Error, "…and 1 more volumes"}));
    EXPECT_EQ(lines[14], (PreviewLine{PreviewLook::Faint, "Copying frames (skipped without a local path: 3)…"}));

    // The seven volume lines drop out: the total, five skipped files, their remainder and the
    // missing frames leave 8.
    const auto print_only = kavelon_app::preview_lines(preview, false);
    EXPECT_EQ(print_only.size(), 1u + 5 + 1 + 1) << "no volume lines without volumes";
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(kavelon_app::preview_lines(preview, true)[7].text, "…и ещё томов: 2");
}

TEST_F(RoutingCopyFlow, TheWindowPlansItsPreviewOnlyWhenSomethingChanged) {
    app->windows.routing = true;
    app->exports.layout.volumes = true;
    frame();
    // A reference, so the checks below see later updates. It stays valid because the test keeps
    // the same application object.
    const auto& preview = app->windows.routing_preview;
    ASSERT_EQ(preview.plans, 1u);
    ASSERT_TRUE(preview.result);
    EXPECT_EQ(preview.result->frames, 0u) << "nothing selected";

    app->selection.checked = ids;
    // Five frames with one changed selection add a single plan, so an open window does not plan
    // again on each frame.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(preview.plans, 2u);
    EXPECT_EQ(preview.result->files, 2u);

    app->exports.layout.capacity = kavelon_settings::CapacityProfile::Custom;
    app->exports.layout.custom_mib = 0;  // shown as 0: every file skipped
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(preview.plans, 3u);
    EXPECT_EQ(preview.result->skipped.size(), 2u);

    // Four fields change before one frame is drawn, which costs one plan and not four.
    app->exports.layout.volumes = false;
    app->exports.layout.for_print = true;
    app->exports.layout.mode = kavelon_settings::ExportMode::Edited;
    app->exports.layout.links = true;
    frame();
    EXPECT_EQ(preview.plans, 4u);
    EXPECT_TRUE(app->exports.layout.links) << "hidden, kept";

    // With neither volumes nor print formats there is no preview to show, so even the cleared
    // selection must not raise the count.
    app->exports.layout.for_print = false;
    app->selection.checked.clear();
    frame();
    EXPECT_EQ(preview.plans, 4u) << "no preview, no plan";
}

}  // namespace
