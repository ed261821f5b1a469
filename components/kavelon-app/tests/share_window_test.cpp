/*
 * Tests opening a public share link, from the text in the share window to a loaded gallery. A fake
 * backend stands for the remote side, and the fixture feeds window requests to the app inside a UI
 * frame, as the drawn window would. Opening and loading go on over several frames, so tests call
 * settle before they look at the gallery. Separate tests cover how the dialog parses a link and
 * how ShareFolderSource forwards reads and words its errors.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <sstream>
#include <thread>

#include "chrome/share_window.hpp"
#include "kavelon_app/backends/share_folder_source.hpp"
#include "kavelon_preview/media_source.hpp"
#include "link_texts.hpp"
#include "share_fakes.hpp"
#include "kavelon_i18n/keys.hpp"
#include "support.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_app::ShareAccessError;
using kavelon_app::ShareFolderSource;
using kavelon_domain::RemotePath;
using kavelon_domain::ShareLink;

// The parsed path is dereferenced unchecked, so the name must form a valid path once a slash is
// put before it.
kavelon_domain::RemoteEntry photo(const std::string& name) {
    kavelon_domain::RemoteEntry e;
    e.path = *RemotePath::parse("/" + name);
    e.name = name;
    e.size = 1;
    return e;
}

class ShareWindowTest : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The text file is there to be filtered out: the galleries below are expected to hold two
        // items from these three entries.
        share->entries = {photo("a.jpg"), photo("b.jpg"), photo("notes.txt")};
        app->backends.share_source = share;
    }
    void TearDown() override {
        // The media registry is shared by the whole process, so the link source is taken out of it
        // before the app goes away.
        kavelon_preview::media_source::switch_remote_source(nullptr);
        AppFixture::TearDown();
    }
    void apply(kavelon_app::ShareWindowRequests requests) {
        ui.frame([&] { kavelon_app::apply_share_requests(*app, ui, requests); });
    }
    // Opening has to finish first, since only then is the loading flag worth watching. The loop
    // then allows 1000 waits of 2 ms, and the frames between them let the app move on.
    void settle() {
        settle_opening();
        for (int i = 0; i < 1000 && app->gallery.loading; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        ASSERT_FALSE(app->gallery.loading);
    }
    std::string drawn() {
        std::string text;
        ui.frame([&] {
            ImGui::Begin("probe");
            ImGui::LogToBuffer();
            // The window writes its button presses here, and they are dropped, so drawing for a
            // text check cannot act on the app.
            kavelon_app::ShareWindowRequests ignored;
            kavelon_app::render_share_window(app->sources.share, ignored);
            // The text has to be copied here, because LogFinish empties ImGui's log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }

    std::shared_ptr<kavelon_app::testing::FakeShareSource> share =
        std::make_shared<kavelon_app::testing::FakeShareSource>();
};

// The field's own hint is whole in the field in either language; the long
// example text stands in full below it, and only there.
TEST_F(ShareWindowTest, TheFieldsHintFitsTheFieldAndTheExampleIsReadBelow) {
    app->sources.share.show("", std::nullopt);
    // English comes last on purpose, as the screen text read after the loop is matched against
    // English words.
    for (const i18n::Lang lang : {i18n::Lang::Ru, i18n::Lang::En}) {
        app->chrome.language = lang;
        i18n::set_current_lang(lang);
        for (int i = 0; i < 3; ++i) frame();
        const ImGuiWindow* window = ImGui::FindWindowByID(ImHashStr("###kavelon_share_window"));
        ASSERT_NE(window, nullptr);
        // The text area of a field as wide as the window's content, less the frame padding on both
        // sides.
        const float field = window->ContentRegionRect.GetWidth() - 2.0f * ImGui::GetStyle().FramePadding.x;
        const std::string_view hint = i18n::tr(i18n::keys::public_link_field_hint);
        // The end pointer is passed because a string_view need not end with a null character.
        EXPECT_LE(ImGui::CalcTextSize(hint.data(), hint.data() + hint.size()).x, field) << hint;
    }
    // The test font reads English only.
    std::istringstream lines(app_test::screen_text());
    int example_starts = 0;
    bool field_hint = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Paste a link")) ++example_starts;
        if (line == "for example, https://disk.yandex.ru/d/AbCdEf123456") field_hint = true;
    }
    EXPECT_EQ(example_starts, 1) << "the example text once, below the field";
    EXPECT_TRUE(field_hint) << app_test::screen_text();
}

TEST_F(ShareWindowTest, ParseSetsTheRefusalText) {
    // An empty optional means that the text must parse. Folder links (/d/) and albums (/a/) do,
    // while a single file (/i/) gets a text of its own and not the general one for unknown links.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"   ", "no link given"},
        {"https://example.com/d/AbC", "unsupported link host: example.com"},
        {"https://disk.yandex.ru/what/x", "the link was not recognised"},
        {"https://disk.yandex.ru/i/FileKey",
         "The link points at a single file, not a folder: a folder link (…/d/… or …/a/…) is required"},
        {"https://disk.yandex.ru/d/AbCdEf", std::nullopt},
        {"https://disk.yandex.ru/a/Album1", std::nullopt},
    };
    for (const auto& [text, error] : cases) {
        kavelon_app::ShareDialog dialog;
        // An error from before is put in first, so the two valid links also prove that a
        // successful parse clears it.
        dialog.show(text, i18n::Message::verbatim("earlier"));
        const auto link = dialog.parse();
        EXPECT_EQ(link.has_value(), !error) << text;
        EXPECT_EQ(dialog.error, error) << text;
    }
}

TEST_F(ShareWindowTest, ShowsTheErrorAndOpensNothingForBlankText) {
    app->sources.share.show("   ", std::nullopt);
    // Although parse() has a text for blank input, asking to open with a blank field shows no
    // error and just leaves the window open.
    apply({.open = true});
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_FALSE(app->sources.share.error);
    EXPECT_FALSE(app->gallery.source);
    app->sources.share.show("https://disk.yandex.ru/i/FileKey", std::nullopt);
    apply({.open = true});
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_FALSE(app->gallery.source);
    const std::string shown = drawn();
    EXPECT_NE(shown.find("Yandex Disk public folder link"), std::string::npos) << shown;
    EXPECT_NE(shown.find("The link points at a single file"), std::string::npos) << shown;
    apply({.close = true});
    EXPECT_FALSE(app->sources.share.open);
}

TEST_F(ShareWindowTest, AFolderLinkFromTheWindowBecomesTheGallery) {
    app->sources.share.show("https://disk.yandex.ru/d/AbCdEf", std::nullopt);
    apply({.open = true});
    // The window closes as soon as the link is accepted, before the scan has brought any result.
    EXPECT_FALSE(app->sources.share.open);
    EXPECT_EQ(app->chrome.status, "Scanning the folder…");
    settle();
    ASSERT_TRUE(app->gallery.source);
    EXPECT_TRUE(std::holds_alternative<kavelon_domain::ShareLinkSource>(*app->gallery.source));
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->gallery.gallery->items.size(), 2u);
    const auto calls = share->calls();
    ASSERT_FALSE(calls.empty());
    // The first request must carry the key cut from the link, AbCdEf, and ask for the root folder.
    EXPECT_EQ(calls.front(), (std::pair<std::string, std::string>{"AbCdEf", "/"}));
    // The media registry now reads through the link.
    auto bytes = kavelon_preview::media_source::read(RemotePath::parse("/a.jpg")->as_uri_path());
    EXPECT_TRUE(bytes);
}

TEST_F(ShareWindowTest, AnAlbumLoadsAsAGalleryAndAPastedOneThatFailsReopensTheWindow) {
    ui.frame([&] { app->open_share_folder(ui, *ShareLink::parse("https://disk.yandex.ru/a/Album1")); });
    EXPECT_EQ(app->chrome.status, "Loading the gallery…");
    settle();
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->gallery.gallery->items.size(), 2u);

    // Set only after the first album has loaded, so the next opening fails while there is a
    // gallery to keep.
    share->failure = ShareAccessError{"альбом не найден (404)", true, false};
    ui.paste("https://disk.yandex.ru/a/Album1");
    frame();
    settle();
    frame();
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->gallery.gallery->items.size(), 2u) << "the album shown stays";
    EXPECT_TRUE(app->sources.share.open);
    // The pasted link is put into the field, so the user can correct it there instead of pasting
    // again.
    EXPECT_EQ(app->sources.share.text, "https://disk.yandex.ru/a/Album1");
    EXPECT_NE(app->sources.share.error.value_or(i18n::Message()).str().find("The Yandex Photos album could not be opened"),
              std::string::npos)
        << app->sources.share.error.value_or(i18n::Message());
}

TEST_F(ShareWindowTest, TypedTextsComeToWhatTheirPasteComesTo) {
    for (const app_test::LinkText& c : app_test::LINK_TEXTS) {
        SCOPED_TRACE(c.text);
        // A new app for each text keeps the dialog and gallery of one case out of the next. The
        // backend has to be attached again, since the one from SetUp went with the old app.
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        app->backends.share_source = share;
        app->sources.share.show(c.text, std::nullopt);
        apply({.open = true});
        // An empty error text in the table marks a link that opens. A missing error is compared as
        // an empty message, so one check serves both kinds.
        const bool opens = *c.error == '\0';
        EXPECT_EQ(app->sources.share.open, !opens);
        EXPECT_EQ(app->sources.share.error.value_or(i18n::Message()), c.error);
        settle_opening();
        EXPECT_EQ(app->gallery.source.has_value(), opens);
    }
}

TEST_F(ShareWindowTest, WithoutABackendALinkIsDropped) {
    app->backends.share_source.reset();
    // The link itself is valid, so the absent backend is the only reason why nothing starts to
    // open.
    ui.frame([&] { app->open_share_folder(ui, *ShareLink::parse("https://disk.yandex.ru/d/AbCdEf")); });
    EXPECT_FALSE(app->sources.opening);
    EXPECT_FALSE(app->gallery.source);
}

TEST(ShareFolderSource, ForwardsReadsAndRefusesTrashAndStream) {
    i18n::set_current_lang(i18n::Lang::En);
    auto backend = std::make_shared<kavelon_app::testing::FakeShareSource>();
    const ShareLink folder = *ShareLink::parse("https://disk.yandex.ru/d/AbCdEf");
    const ShareLink album = *ShareLink::parse("https://disk.yandex.ru/a/Album1");
    ShareFolderSource source(folder, backend);
    EXPECT_FALSE(source.supports_trash());
    EXPECT_FALSE(source.supports_stream());
    const std::string no_trash = "The Disk trash is available in the desktop version signed in to Yandex.";
    EXPECT_EQ(source.list_trash(0, 100).error(), no_trash);
    EXPECT_EQ(source.restore_from_trash(*RemotePath::parse("/x")).error(), no_trash);
    EXPECT_EQ(source.list_stream(0, 100).error(), "The photo stream is unavailable in this build");
    // The source does not guess whether a file exists; it answers that it cannot tell, without
    // asking the backend.
    EXPECT_EQ(*source.file_exists(*RemotePath::parse("/a.jpg")), kavelon_domain::Presence::CannotTell);
    // Checked before the first read: the refusals and the existence check above must not have
    // reached the backend.
    EXPECT_TRUE(backend->calls().empty());
    EXPECT_TRUE(source.read_file(*RemotePath::parse("/a.jpg")));
    EXPECT_EQ(backend->calls().at(0), (std::pair<std::string, std::string>{"AbCdEf", "/a.jpg"}));

    struct Case {
        ShareAccessError error;
        const ShareLink* link;
        std::string text;
    };
    // The second flag decides first and gives the text about limited requests. With the first flag
    // alone the text depends on whether the link is an album or a folder, and with neither the
    // backend's own message is passed on unchanged.
    const Case cases[] = {
        {{"m", true, true}, &folder, "Yandex Disk is limiting requests to the public link — wait a moment and try again"},
        {{"m", true, false}, &album,
         "The Yandex Photos album could not be opened: it was deleted, access was closed, or the link was revoked"},
        {{"m", true, false}, &folder,
         "The public link is unavailable: the folder was deleted, access was closed, or the link was revoked"},
        {{"Яндекс Диск не отдал файл (500): /a.jpg", false, false}, &folder, "Яндекс Диск не отдал файл (500): /a.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareFolderSource::describe(*c.link, c.error), c.text);
        // The same error is also sent through real calls, so that listing and previews are held to
        // the wording of describe().
        backend->failure = c.error;
        ShareFolderSource failing(*c.link, backend);
        EXPECT_EQ(failing.list_folder(RemotePath::root(), 0, 10).error(), c.text);
        EXPECT_EQ(failing.read_preview(*RemotePath::parse("/a.jpg")).error(), c.text);
    }
    // No fixture restores the language for this test, so it is put back by hand for those that
    // follow.
    i18n::set_current_lang(i18n::Lang::Ru);
}

}  // namespace
