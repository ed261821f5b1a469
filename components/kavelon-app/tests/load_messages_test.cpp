/*
 * Plays the loader's part: sends load messages by hand and checks what poll_load makes of them in
 * the gallery, progress, status, textures and log. The fixture holds the sending end of the
 * message channel and the receiving end of the thumbnail requests, while the app's load session
 * holds the opposite ends. A test queues messages with send, lets the app take them with drain,
 * and drops the sender with end to imitate a loader that has gone. The log buffer lies outside the
 * app, so it is cleared before each test and wherever a test starts a second count.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_i18n/keys.hpp"
#include "gallery_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace {

using app_test::make_gallery;
using kavelon_domain::PhotoId;
using kavelon_preview::LoadMessage;

// Keeps the entries of target "load" and writes each as level and text, such as "INFO загрузка
// завершена: кадров 2". Reading does not empty the buffer, so a second call returns the earlier
// lines too.
std::vector<std::string> load_log() {
    std::vector<std::string> out;
    for (const auto& entry : kavelon_ui::log_buffer::snapshot()) {
        if (entry.target == "load") {
            out.push_back(std::string(kavelon_ui::log_buffer::display_name(entry.level)) + " " +
                          entry.message);
        }
    }
    return out;
}

LoadMessage gallery_message(kavelon_gallery::Gallery g) {
    return {LoadMessage::Gallery{std::make_unique<kavelon_gallery::Gallery>(std::move(g))}};
}

// Two by one pixels at four bytes each make the 8 bytes of the buffer. Without a key the app gets
// a thumbnail but records nothing in thumbnail_keys.
LoadMessage thumbnail(const char* id, std::uint64_t hash, std::optional<std::uint64_t> key = std::nullopt) {
    kavelon_image::Rgba8Image image{2, 1, std::vector<std::uint8_t>(8, 255)};
    return {LoadMessage::Thumbnail{key, PhotoId(id), std::move(image), hash}};
}

class LoadMessages : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        kavelon_ui::log_buffer::clear();
        start(false);
    }

    // A session whose messages the test sends itself.
    void start(bool stream) {
        // Nothing reads the messages until drain runs on this same thread, so a test must not
        // queue more than 64 of them at once.
        auto [tx, rx] = kavelon_base::bounded_channel<LoadMessage>(64);
        auto [rtx, rrx] = kavelon_base::bounded_channel<kavelon_preview::ThumbnailRequest>(64);
        // Emplacing drops the ends of an earlier session, so a test may call start again to begin
        // afresh.
        sender.emplace(std::move(tx));
        requests.emplace(std::move(rrx));
        // The worker is a default one with no loader behind it; the messages come from the test
        // alone.
        app->gallery.load_session.emplace(std::move(rx), std::move(rtx),
                                          std::make_shared<std::atomic<bool>>(false), kavelon_base::Worker{},
                                          stream);
        app->gallery.loading = true;
    }
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its body
    // goes on.
    void send(LoadMessage m) { ASSERT_TRUE(sender->send(std::move(m)).has_value()); }
    // Destroys the only sender, which closes the channel. Messages already queued are still
    // delivered before the app sees the end.
    void end() { sender.reset(); }
    // Runs poll_load by itself, without the rest of the app's frame; tests that need the whole
    // frame call frame() instead.
    void drain() {
        ui.frame([&] { app->poll_load(ui); });
    }

    std::optional<kavelon_base::Sender<LoadMessage>> sender;
    std::optional<kavelon_base::Receiver<kavelon_preview::ThumbnailRequest>> requests;
};

TEST_F(LoadMessages, EveryWaitingMessageIsHandledInOneFrameAndTheSessionStaysForThumbnails) {
    app->chrome.status = i18n::Message::verbatim("Loading the gallery…");
    send({LoadMessage::Scanned{40}});
    send({LoadMessage::Building{3, 40}});
    EXPECT_NO_FATAL_FAILURE(drain());
    // Scanned sets the found count, and Building sets done and total without touching it, so all
    // three hold after one drain.
    EXPECT_EQ(app->gallery.load_progress.found, 40u);
    EXPECT_EQ(app->gallery.load_progress.done, 3u);
    EXPECT_EQ(app->gallery.load_progress.total, 40u);
    send(gallery_message(make_gallery({{"a"}, {"b"}})));
    send({LoadMessage::Done{}});
    drain();
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_FALSE(app->gallery.loading);
    EXPECT_EQ(app->chrome.status, "Frames: 2");
    EXPECT_TRUE(app->gallery.load_session) << "thumbnails keep coming after Done";
    EXPECT_EQ(load_log(), std::vector<std::string>{"INFO загрузка завершена: кадров 2"});
    end();
    drain();
    EXPECT_FALSE(app->gallery.load_session);
    EXPECT_EQ(load_log(), std::vector<std::string>{"INFO загрузка завершена: кадров 2"})
        << "no warning after the session told its end";
}

// Done and Error are both final messages. A channel that closes after a gallery alone is warned
// about, while one that closes after an Error leaves just the error line.
TEST_F(LoadMessages, OnlyAChannelLostBeforeItsEndIsWarnedAbout) {
    send(gallery_message(make_gallery({{"a"}})));
    end();
    drain();
    EXPECT_TRUE(app->gallery.gallery) << "the gallery that arrived stays";
    EXPECT_FALSE(app->gallery.loading);
    EXPECT_EQ(load_log(), std::vector<std::string>{"WARN загрузчик завершился без итогового сообщения"});

    kavelon_ui::log_buffer::clear();
    start(false);
    send({LoadMessage::Error{i18n::Message::verbatim("Failed to read the folder: gone")}});
    end();
    drain();
    EXPECT_EQ(load_log(), std::vector<std::string>{"ERROR Failed to read the folder: gone"});
}

TEST_F(LoadMessages, DoneLeavesAStatusOfAnotherActionButAStreamAlwaysSaysWhatItFound) {
    send(gallery_message(make_gallery({{"a"}})));
    drain();
    // Set after the gallery was drained, so that Done is the only message that could overwrite it.
    app->chrome.status = i18n::Message::verbatim("Failed to save the tag: busy");  // a later action's text
    send({LoadMessage::Done{}});
    drain();
    EXPECT_EQ(app->chrome.status, "Failed to save the tag: busy");

    start(false);
    app->gallery.gallery.reset();
    app->chrome.status = i18n::Message(i18n::keys::loading_the_gallery_dots);
    send({LoadMessage::Done{}});
    drain();
    EXPECT_EQ(app->chrome.status, "Frames: 0");

    // The status is now "Frames: 0", no longer the loading text, and a streamed load replaces it
    // all the same. An empty gallery gets its own wording, and a text carried by Done is shown as
    // it is.
    start(true);
    send(gallery_message(make_gallery({})));
    send({LoadMessage::Done{}});
    drain();
    EXPECT_EQ(app->chrome.status, "There are no photos on Disk yet");

    start(true);
    send(gallery_message(make_gallery({{"disk:/a"}, {"disk:/b"}, {"disk:/c"}})));
    send({LoadMessage::Done{i18n::Message::verbatim("Only the first 3 photos are shown: the listing stops after 1 pages.")}});
    drain();
    EXPECT_EQ(app->chrome.status, "Only the first 3 photos are shown: the listing stops after 1 pages.");
}

TEST_F(LoadMessages, ThumbnailsReplaceTexturesClearFailuresAndFeedTheSeries) {
    app->gallery.similarity = 2;
    send(gallery_message(make_gallery({{"a"}, {"b"}, {"c"}})));
    send({LoadMessage::ThumbnailFailed{PhotoId("a"), "truncated"}});
    drain();
    EXPECT_EQ(app->gallery.thumbnail_errors.at(PhotoId("a")), "truncated");
    // The log names the frame by its path token, so the expected line is built with the same
    // function.
    EXPECT_EQ(load_log(), std::vector<std::string>{"WARN кадр " + kavelon_domain::photo_key::path_token("a") +
                                                   " не декодируется: truncated"});

    // Hashes 0b0 and 0b1 differ in one bit, so at similarity 2 the frames a and b form the series
    // {0, 1}. No thumbnail arrives for c, and "stranger" has no place in the item list, so neither
    // can add an index.
    send(thumbnail("a", 0b0, 11));
    send(thumbnail("b", 0b1));
    send(thumbnail("stranger", 0b111));
    drain();
    const auto first = app->gallery.thumbnails.at(PhotoId("a"));
    EXPECT_FALSE(app->gallery.thumbnail_errors.contains(PhotoId("a")));
    EXPECT_EQ(app->gallery.thumbnail_keys.at(PhotoId("a")), 11u);
    EXPECT_FALSE(app->gallery.thumbnail_keys.contains(PhotoId("b")));
    EXPECT_TRUE(app->gallery.thumbnails.contains(PhotoId("stranger"))) << "kept although not listed";
    EXPECT_EQ(app->gallery.gallery->items[1].hash, kavelon_domain::PerceptualHash{0b1});
    ASSERT_FALSE(app->gallery.gallery->similar.empty());
    EXPECT_EQ(app->gallery.gallery->similar.front().indices, (std::vector<std::size_t>{0, 1}));

    send(thumbnail("a", 0b0));
    drain();
    EXPECT_NE(app->gallery.thumbnails.at(PhotoId("a")), first);
    // Three live textures are those of a, b and "stranger"; had the first texture of a been kept,
    // there would be four.
    EXPECT_EQ(ui.null_textures().live(), 3u) << "the replaced texture was released";
}

// The status line keeps the full message, while the link window shows just its "error" argument.
// The window also gets the link's text back, so the source must be a share link before the error
// arrives.
TEST_F(LoadMessages, APublicLinkErrorReopensItsWindowWithoutTheReadPrefix) {
    const auto link = kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbCdEf123");
    ASSERT_TRUE(link);
    app->gallery.source = kavelon_domain::ShareLinkSource{*link};
    // Starts from non-zero counts, so the zero sum checked below shows that the error reset them.
    app->gallery.load_progress = {5, 2, 9};
    send({LoadMessage::Error{
        i18n::Message(i18n::keys::failed_to_read_the_folder_error, {{"error", i18n::Arg::text("404 not found")}})}});
    drain();
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_EQ(app->sources.share.text, link->link);
    EXPECT_EQ(app->sources.share.error, "404 not found");
    EXPECT_EQ(app->chrome.status, "Failed to read the folder: 404 not found");
    EXPECT_FALSE(app->gallery.loading);
    EXPECT_EQ(
        app->gallery.load_progress.found + app->gallery.load_progress.done + app->gallery.load_progress.total,
        0u);
    EXPECT_TRUE(app->gallery.load_session) << "kept until its channel goes";

    start(false);
    send({LoadMessage::Error{i18n::Message::verbatim("The link is gone")}});
    drain();
    EXPECT_EQ(app->sources.share.error, "The link is gone") << "a text without the prefix is shown whole";
}

TEST_F(LoadMessages, ADoneLinkLoadIsRecordedAmongTheRecentLinksAndStored) {
    const auto link = kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbCdEf123");
    ASSERT_TRUE(link);
    app->gallery.source = kavelon_domain::ShareLinkSource{*link};
    // The fake refuses to write this one key. The journal then proves that the write was tried,
    // the link still stands in the recent list, and the status ends with the save failure instead
    // of the frame count.
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(
        journal, std::map<std::string, std::string>{}, std::set<std::string>{"recent_share_links"}));
    send(gallery_message(make_gallery({{"share:x"}})));
    send({LoadMessage::Done{}});
    drain();
    ASSERT_EQ(app->sources.recent_shares.size(), 1u);
    EXPECT_NE(app->sources.recent_shares.front().url.find("AbCdEf123"), std::string::npos);
    EXPECT_EQ(journal->entries(), std::vector<std::string>{"settings.set recent_share_links"});
    EXPECT_EQ(app->chrome.status, "Failed to save the settings: recent_share_links broken");
}

TEST_F(LoadMessages, WithoutASessionNothingHappensOnTheStartScreenEither) {
    app->gallery.load_session.reset();
    app->chrome.status = i18n::Message::verbatim("as it was");
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(app->chrome.status, "as it was");
    EXPECT_TRUE(load_log().empty());
}

// Uses frame() and not drain(), since the point is that the whole frame polls the session before
// any gallery is on screen and then switches the central view.
TEST_F(LoadMessages, TheFrameDrainsTheSessionOnTheStartScreenAndShowsTheGallery) {
    ASSERT_EQ(app->chrome.central_view, kavelon_domain::AppState::Unauthenticated);
    send(gallery_message(make_gallery({{"a"}})));
    frame();
    EXPECT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
}

TEST_F(LoadMessages, AFolderScannedOnTheCallingThreadIsInstalled) {
    kavelon_base::TempDir dir;
    // The extension is matched without regard to case, so b.PNG counts and notes.txt does not. One
    // letter is no valid image, yet both files are listed: the scan does not need them to decode.
    for (const char* name : {"a.jpg", "b.PNG", "notes.txt"}) std::ofstream(dir / name) << "x";
    EXPECT_EQ(app->scan_folder_sync(dir.path()), 2u);
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->gallery.gallery->items.size(), 2u);
    // The source stores the canonical path, which may differ from the temporary directory's own
    // when a symlink lies on the way.
    EXPECT_EQ(app->gallery.source, kavelon_domain::PhotoSource(kavelon_domain::LocalSource{
                                       std::filesystem::canonical(dir.path()).string()}));
    const auto missing = app->scan_folder_sync(dir / "gone");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("failed to canonicalize"), std::string::npos) << missing.error();
}

TEST_F(LoadMessages, ThumbnailRequestsGoToTheSessionForListedItemsWithAPath) {
    auto g = make_gallery({{"a"}, {"b"}});
    g.items[1].media_path.reset();
    app->install_gallery(std::move(g));
    // Of the four indices one request remains: item 1 has no path, 5 is past the two items, and
    // the second 0 repeats a photo already asked for.
    const std::size_t indices[] = {1, 0, 5, 0};
    app->queue_thumbnail_requests(indices);
    auto got = requests->try_recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, PhotoId("a"));
    EXPECT_EQ(got->path, std::filesystem::path("/photos/a"));
    EXPECT_FALSE(requests->try_recv()) << "one request per photo and session";
}

}  // namespace
