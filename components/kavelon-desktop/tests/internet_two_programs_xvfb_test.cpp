// Two real programs hand frames over the internet path end to end, inside
// one private network namespace: loopback and one more interface with an
// address of the range set aside for network tests, so the default ICE
// gathering finds a host candidate as on a real network and nothing can
// leave. site-serve carries the signalling; each program has its own X
// server, folders and default transport configuration (STUN pointed at a
// port nobody serves). Both windows are driven through XTEST and read by
// tesseract.

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "kavelon_domain/photo_key.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_settings/app_settings.hpp"
#include "private_network.hpp"
#include "desktop_under_test.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavelon_test::ChildProcess;
using kavelon_test::DesktopUnderTest;

const std::string kToken = "tok-e2e-31c7";
const std::string kStun = "stun:198.18.0.1:3478";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte for byte, a piece at a time: a frame may be too large to hold twice.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
        if (x.gcount() == 0) return true;
    }
}

bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

int history_rows(const fs::path& data) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2((data / "cache.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "SELECT count(*) FROM delivery_queue", [](void* out, int, char** v, char**) {
            *static_cast<int*>(out) = std::atoi(v[0]);
            return 0;
        }, &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

// A user's edit of a frame in the gallery folder, stored the way the
// compare view stores it, bound to the file's version.
bool store_edit(const kavelon_storage::SqliteLocalStore& store, const fs::path& frame,
                const kavelon_domain::EditRecipe& recipe) {
    const auto id = kavelon_domain::PhotoKey::local(frame.parent_path(), frame).to_photo_id();
    const auto version = kavelon_edit::edit_store::local_source_version(frame);
    return version && store.save_edit_recipe_inner(id, {recipe.normalized(), *version});
}

std::vector<fs::path> staging_left(const fs::path& tmp) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp)) {
        if (e.path().filename().string().starts_with("kavelon-delivery-")) out.push_back(e.path());
    }
    return out;
}

class TwoPrograms : public ::testing::Test {
protected:
    using Choice = std::function<bool(DesktopUnderTest&)>;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
        for (const char* tool : {"Xvfb", "tesseract", "ip"}) {
            if (!kavelon_test::find_program(tool) && !fs::exists(fs::path("/sbin") / tool))
                GTEST_SKIP() << tool << " is not installed";
        }
    }

    // In the namespace: an interface with a test address, then site-serve.
    // A kernel without the dummy device gets a pair of virtual ends instead,
    // both inside the namespace.
    std::optional<std::string> bring_up_site() {
        const bool device = std::system("ip link add kv0 type dummy 2>/dev/null") == 0 ||
                            std::system("ip link add kv0 type veth peer name kv1 && ip link set kv1 up") == 0;
        if (!device || std::system("ip addr add 198.18.0.1/15 dev kv0 && ip link set kv0 up") != 0) return std::nullopt;
        site_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{KAVELON_SITE_SERVE, "--token", kToken},
            std::vector<std::string>{std::string("ASAN_OPTIONS=") + (std::getenv("ASAN_OPTIONS") ?: "")});
        return site_->line(30s);
    }

    // True when the step worked; else a failure naming it, with what the
    // window read then.
    static bool step(bool worked, DesktopUnderTest& desktop, const std::string& what) {
        if (!worked) ADD_FAILURE() << what << " did not work; the window read:\n" << desktop.shown();
        return worked;
    }

    // Sender and receiver both at their codes, checked to be the same.
    // `choose` picks what to send in the open window, when given. Both forms
    // are filled before the send starts: the sender waits for the receiver
    // only so long.
    std::optional<std::string> pair_up(DesktopUnderTest& sender, DesktopUnderTest& receiver, const std::string& site,
                                       const Choice& choose) {
        if (!step(sender.open_delivery(), sender, "opening the sender's delivery window") ||
            !step(!choose || choose(sender), sender, "choosing what to send") ||
            !step(sender.unfold("Send over the internet", "Access token"), sender, "unfolding the sender's form") ||
            !step(sender.fill("Service address", site) && sender.fill("Access token", kToken), sender,
                  "filling the send's form") ||
            !step(receiver.open_delivery(), receiver, "opening the receiver's delivery window") ||
            !step(receiver.unfold("Send over the internet", "Receive") && receiver.click_on("Receive"), receiver,
                  "choosing to receive") ||
            !step(receiver.fill("Service address", site) &&
                      receiver.fill("Receive into", (receiver.root() / "inbox").string()),
                  receiver, "filling the receive's form"))
            return std::nullopt;
        const std::string filled = sender.shown();
        if (!step(sender.press_until_gone("Start", "Access token"), sender, "starting the send")) return std::nullopt;
        const std::string id_chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
        auto invite = sender.wait_for("Invite code: ", 180s, id_chars);
        if (!step(invite.has_value(), sender, "showing an invite code (the form read " + filled + ")") ||
            !step(receiver.fill("Invite code", *invite) && receiver.press_until_gone("Start", "Receive into"), receiver,
                  "starting the receive"))
            return std::nullopt;
        const std::string shows = "other screen shows ";
        const auto sent_code = sender.wait_for(shows, 180s, "0123456789");
        const auto got_code = receiver.wait_for(shows, 180s, "0123456789");
        if (!step(sent_code.has_value(), sender, "showing the sender's code") ||
            !step(got_code.has_value(), receiver, "showing the receiver's code"))
            return std::nullopt;
        EXPECT_EQ(sent_code->size(), 6u);
        EXPECT_EQ(sent_code, got_code) << "both windows show the same six digits";
        if (sent_code != got_code) return std::nullopt;
        return sent_code;
    }

    static bool confirm(DesktopUnderTest& desktop, const std::string& code) {
        return step(desktop.fill("Code from the other screen", code) && desktop.click_on("Confirm"), desktop,
                    "confirming the code");
    }

    // In the namespace: the site, both programs, both windows at one code,
    // typed on each side.
    bool meet_and_confirm(DesktopUnderTest& sender, DesktopUnderTest& receiver, const Choice& choose = {}) {
        const auto site = bring_up_site();
        if (!site) {
            ADD_FAILURE() << "site-serve did not start";
            return false;
        }
        if (!sender.start(kStun) || !receiver.start(kStun)) {
            ADD_FAILURE() << "a program's window did not appear";
            return false;
        }
        const auto code = pair_up(sender, receiver, *site, choose);
        return code && confirm(sender, *code) && confirm(receiver, *code);
    }

    fs::path frame(const std::string& name) {
        const auto path = dir_.path() / "frames" / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg", path);
        return path;
    }

    kavelon_base::TempDir dir_;
    std::unique_ptr<ChildProcess> site_;
};

// One frame carries a stored edit and the sender, set to originals only,
// picks originals and edited copies in the window: the receiver gets every
// original byte for byte, a 400 MiB one too, and the edited copy as the
// sender renders it.
TEST_F(TwoPrograms, FramesArriveByteForByteAndBothWindowsFinish) {
    const fs::path large = frame("IMG_2.jpg");
    fs::resize_file(large, 400ULL << 20);  // a JPEG with a long tail, sparse on disk
    const std::vector<fs::path> frames = {frame("IMG_1.jpg"), large};
    kavelon_domain::EditRecipe turned;
    turned.rotation_quarters = 1;
    turned.exposure = 0.4f;
    const fs::path rendered = dir_.path() / "IMG_1_ed.jpg";
    const Choice both = [](DesktopUnderTest& d) {
        // Again while the window may still be moving to its place.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (d.click_on("Originals and edited") && d.wait_for("Sending frames: 3", 20s)) return true;
        }
        return false;
    };
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [&] {
                      DesktopUnderTest sender(dir_.path() / "sender", frames),
                          receiver(dir_.path() / "receiver", {frame("R_1.jpg")});
                      const fs::path with_edit = sender.root() / "pics" / "IMG_1.jpg";
                      {
                          const auto store = kavelon_storage::SqliteLocalStore::open_in(sender.root() / "data");
                          ASSERT_TRUE(store && store_edit(**store, with_edit, turned));
                          ASSERT_TRUE((*store)->set_setting(kavelon_settings::AppSettings::key,
                                                            "version=11;delivery=originals"));
                      }
                      ASSERT_TRUE(kavelon_export::routing::write_edited(with_edit.native(), rendered, turned,
                                                                         kavelon_settings::AppSettings{}.quality));
                      ASSERT_TRUE(meet_and_confirm(sender, receiver, both));
                      EXPECT_TRUE(sender.wait_for("frames sent", 300s)) << sender.shown();
                      EXPECT_TRUE(receiver.wait_for("frames received", 300s)) << receiver.shown();
                      const fs::path inbox = receiver.root() / "inbox";
                      for (const auto& f : frames) EXPECT_TRUE(same_bytes(inbox / f.filename(), f)) << f;
                      EXPECT_EQ(read_file(inbox / "IMG_1_ed.jpg"), read_file(rendered));
                      EXPECT_NE(read_file(rendered), read_file(with_edit));
                      std::vector<fs::path> arrived;
                      for (const auto& e : fs::directory_iterator(inbox)) arrived.push_back(e.path());
                      EXPECT_EQ(arrived.size(), frames.size() + 1);  // no spool or part file left
                      // Escape is Finish too, for a window whose button the reader misses.
                      for (auto* d : {&sender, &receiver}) {
                          if (!d->click_on("Finish", -1, 20s)) d->chord(0, XK_Escape);
                      }
                      // The LAN session each window opened first is in its history.
                      EXPECT_TRUE(wait_until([&] { return history_rows(sender.root() / "data") >= 1; }, 30s));
                      EXPECT_TRUE(wait_until([&] { return history_rows(receiver.root() / "data") >= 1; }, 30s));
                      EXPECT_TRUE(wait_until([&] { return staging_left(sender.root() / "tmp").empty(); }, 30s));
                  },
                  1100),
              0);
}

// The receiver's Finish in the middle of a large frame ends the sender
// within seconds, with the failure shown.
TEST_F(TwoPrograms, TheReceiversFinishDuringTheTransferEndsTheSender) {
    const fs::path large = frame("IMG_2.jpg");
    fs::resize_file(large, 400ULL << 20);  // a JPEG with a long tail, sparse on disk
    const std::vector<fs::path> frames = {frame("IMG_1.jpg"), large};
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [&] {
                      DesktopUnderTest sender(dir_.path() / "sender", frames),
                          receiver(dir_.path() / "receiver", {frame("R_1.jpg")});
                      ASSERT_TRUE(meet_and_confirm(sender, receiver));
                      ASSERT_TRUE(wait_until([&] { return fs::exists(receiver.root() / "inbox" / "IMG_1.jpg"); }, 300s));
                      ASSERT_TRUE(receiver.press_until_gone("Finish", "Finish")) << receiver.shown();
                      // Told that the channel closed, not left to wait out the 120 s for one that
                      // never opens; a busy machine may take its time to say so.
                      EXPECT_TRUE(sender.wait_for("did not finish", 300s)) << sender.shown();
                      const std::string reason = sender.shown();
                      EXPECT_EQ(kavelon_test::unspaced(reason, true).find("intime"), std::string::npos) << reason;
                      EXPECT_FALSE(fs::exists(receiver.root() / "inbox" / "IMG_2.jpg"));
                      EXPECT_TRUE(sender.click_on("Finish"));
                      EXPECT_TRUE(wait_until([&] { return staging_left(sender.root() / "tmp").empty(); }, 30s));
                  },
                  1100),
              0);
}

}  // namespace
