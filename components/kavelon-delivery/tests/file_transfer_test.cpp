/*
 * Sends batches of files from one end to the other inside a test process and checks the frames on
 * the wire, the error texts and what lands on disk. The Transfer fixture holds the folders, the
 * channel pair and the cancel flag; its run method sends on a second thread while the test thread
 * receives. A batch is a manifest, then for each file a header, its chunks and an acknowledgement,
 * on separately named streams. Forged replaces the sender with hand-sealed frames. The last two
 * tests fork, so a private mount or a kill touches only a child.
 */
#include "kavelon_delivery/p2p/file_transfer.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <fstream>
#include <random>
#include <thread>

#include <kavelon_base/temp_dir.hpp>

#include "fake_peer.hpp"

namespace kavelon_delivery {
namespace {

using namespace std::chrono_literals;
using testing::KeyStreams;
using testing::MemoryChannel;
using Kind = TransferError::Kind;
namespace fs = std::filesystem;

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are flushed before a
    // test reads or sends the file.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Sha256Digest digest_of(std::string_view bytes) {
    Sha256Hasher h;
    h.update(bytes);
    return std::move(h).finish();
}

// Every file the sides start with, to check nothing existing changes.
std::map<fs::path, std::string> snapshot(const fs::path& folder) {
    std::map<fs::path, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path()] = read_file(e.path());
    return out;
}

// The folders are declared before the channels and streams, so they are destroyed after them.
struct Transfer : ::testing::Test {
    kavelon_base::TempDir sources{"kavelon-send-"};
    kavelon_base::TempDir inbox{"kavelon-inbox-"};
    std::unique_ptr<MemoryChannel> sender, receiver;
    KeyStreams send_streams, receive_streams;
    // Atomic because a test may set it while a sending thread polls it.
    std::atomic<bool> cancel{false};

    Transfer() { std::tie(sender, receiver) = MemoryChannel::pair(); }

    OutgoingFile file(const std::string& name, std::string_view bytes) {
        // The file on disk is named by a hash, so names such as "../IMG_1.JPG" or one of 255 bytes
        // can be offered to the peer without being used as a local path.
        const auto path = sources.path() / (std::to_string(std::hash<std::string>{}(name)) + ".bin");
        write_file(path, bytes);
        return {name, path, bytes.size(), digest_of(bytes)};
    }

    struct Both {
        std::expected<BatchOutcome, TransferError> sent;
        std::expected<BatchOutcome, TransferError> received;
    };
    Both run(const std::vector<OutgoingFile>& files, std::size_t chunk = 65512, std::chrono::milliseconds wait = 2s) {
        // Empty until the thread fills it, and read only after the join, so it needs no lock.
        std::optional<std::expected<BatchOutcome, TransferError>> sent;
        std::thread t([&] { sent = send_batch(*sender, send_streams, files, chunk, cancel, {}); });
        auto received = receive_batch(*receiver, receive_streams, inbox.path(), wait, {});
        // The caller closes the connection after a failure, which ends the sender's wait.
        if (!received) receiver->close();
        // Joining comes before the result is moved out; a thread still joinable at the end of the
        // scope would end the program.
        t.join();
        return {std::move(*sent), std::move(received)};
    }

    // The plaintexts of the sender's frames, opened stream by stream.
    std::vector<std::pair<std::uint64_t, std::string>> opened_frames(const std::vector<std::string>& streams) {
        std::vector<std::pair<std::uint64_t, std::string>> out;
        for (std::size_t i = 0; i < sender->sent.size() && i < streams.size(); ++i) {
            const auto plain = send_streams.open(streams[i])->open(sender->sent[i]);
            EXPECT_TRUE(plain) << i;
            if (plain) out.emplace_back(sender->sent[i].counter, std::string(plain->begin(), plain->end()));
        }
        return out;
    }
};

TEST_F(Transfer, WireOrderOfASmallAndAnEmptyFile) {
    const auto a = file("a.jpg", "abc");
    const auto b = file("empty.jpg", "");
    // With chunks of 2 bytes "abc" travels as "ab" and "c". That makes five frames: the manifest,
    // a header and two chunks for the first file, and a lone header for the empty one.
    const auto both = run({a, b}, 2);
    ASSERT_TRUE(both.sent) << both.sent.error().display_text();
    ASSERT_TRUE(both.received) << both.received.error().display_text();
    const auto frames = opened_frames({"photo-manifest", "photo-file-0", "photo-file-0", "photo-file-0", "photo-file-1"});
    ASSERT_EQ(sender->sent.size(), 5u);
    // The manifest comes first, on its own stream with counter 0, and lists the files in sending
    // order.
    EXPECT_EQ(frames[0], (std::pair<std::uint64_t, std::string>{0, to_json(BatchHeader{{{"a.jpg", 3, a.sha256.to_hex()}, {"empty.jpg", 0, b.sha256.to_hex()}}})}));
    EXPECT_EQ(frames[1].second, R"({"name":"a.jpg","size":3,"sha256":")" + a.sha256.to_hex() + R"("})");
    // Counter 1, because the header already used 0 on this stream.
    EXPECT_EQ(frames[2], (std::pair<std::uint64_t, std::string>{1, "ab"}));
    EXPECT_EQ(frames[3], (std::pair<std::uint64_t, std::string>{2, "c"}));
    // A new file means a new stream, so its counter starts again at 0.
    EXPECT_EQ(frames[4].first, 0u);
    ASSERT_EQ(receiver->sent.size(), 2u);  // two acknowledgements
    // Acknowledgements use a stream numbered by file. The second one shows that an empty file is
    // confirmed too.
    EXPECT_EQ(receive_streams.open("photo-ack-1")->open(receiver->sent[1]).value(), (std::vector<std::uint8_t>{'o', 'k'}));
    EXPECT_EQ(read_file(inbox.path() / "a.jpg"), "abc");
    EXPECT_EQ(read_file(inbox.path() / "empty.jpg"), "");
    EXPECT_EQ(both.received->files[1].sha256, digest_of(""));
    EXPECT_EQ(both.received->files[0].chunks, 2u);
    EXPECT_EQ(both.sent->bytes, 3u);
}

TEST_F(Transfer, NamesCollideIntoNumberedFilesAndNothingExistingChanges) {
    write_file(inbox.path() / "IMG_1.JPG", "old");
    // A hidden part file that this transfer did not create, so it may be neither reused nor
    // removed.
    write_file(inbox.path() / ".IMG_1.JPG.0.part", "someone else's");
    const auto before = snapshot(inbox.path());
    // Both picture names clean to IMG_1.JPG. The first meets the old file and gets (2), the second
    // meets both and gets (3). "...hidden" loses its leading dots.
    const auto both = run({file("IMG_1.JPG", "new1"), file("../IMG_1.JPG", "new2"), file("...hidden", "h")});
    ASSERT_TRUE(both.received) << both.received.error().display_text();
    EXPECT_EQ(both.received->files[0].name, "IMG_1 (2).JPG");
    EXPECT_EQ(both.received->files[1].name, "IMG_1 (3).JPG");
    EXPECT_EQ(both.received->files[2].name, "hidden");
    EXPECT_EQ(read_file(inbox.path() / "IMG_1 (3).JPG"), "new2");
    for (const auto& [path, bytes] : before) EXPECT_EQ(read_file(path), bytes) << path;
}

TEST_F(Transfer, AllNamesTakenLeavesTheVerifiedStagingFile) {
    write_file(inbox.path() / "IMG_1.JPG", "x");
    // With the plain name and numbers 2 to 1000 taken, the receiver has tried 1000 names in vain.
    for (int c = 2; c <= 1000; ++c) write_file(inbox.path() / numbered_name("IMG_1.JPG", c), "x");
    const auto both = run({file("IMG_1.JPG", "payload")});
    ASSERT_FALSE(both.received);
    EXPECT_EQ(both.received.error().display_text(), "для имени IMG_1.JPG нет свободного варианта в каталоге приёма");
    std::vector<std::string> staged;
    for (const auto& e : fs::directory_iterator(inbox.path())) {
        // Staging files carry this prefix. The content was received in full, so it stays under the
        // staging name when it cannot be given a final one.
        if (e.path().filename().string().starts_with(".kavelon-")) staged.push_back(read_file(e.path()));
    }
    EXPECT_EQ(staged, std::vector<std::string>{"payload"});
}

TEST_F(Transfer, TheLongestNameAFolderTakesIsReceived) {
    std::string name;  // 255 bytes
    // 125 letters of two bytes and a 5-byte ending make 255, the usual Linux limit for one file
    // name. A staging name built by adding to it would not fit.
    for (int i = 0; i < 125; ++i) name += "ж";
    name += ".jpeg";
    const auto both = run({file(name, "frame")});
    ASSERT_TRUE(both.received) << both.received.error().display_text();
    const std::string& got = both.received->files[0].name;
    // The receiver keeps the end of the name within 100 bytes, so the extension stays.
    EXPECT_TRUE(name.ends_with(got) && got.size() <= 100) << got;
    EXPECT_EQ(read_file(inbox.path() / got), "frame");
    // A single entry shows that the staging file is gone after publishing.
    EXPECT_EQ(std::distance(fs::directory_iterator(inbox.path()), fs::directory_iterator()), 1);
}

TEST(TransferNames, SafeAndNumbered) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    // A name that still has a folder in it after cleaning is refused, not cut down to its last
    // part. Leading dots go, so a received file is never hidden and cannot be mistaken for a
    // staging file.
    for (const Case& c : {Case{"../evil.jpg", "evil.jpg"}, Case{"a:b.jpg", "ab.jpg"}, Case{"photos/a.jpg", std::nullopt},
                          Case{"D:\\photos\\IMG_1.JPG", std::nullopt}, Case{"   ", std::nullopt}, Case{"..", std::nullopt},
                          Case{".bashrc", "bashrc"}, Case{"...", std::nullopt}, Case{". .", std::nullopt},
                          Case{"..profile.jpg", "profile.jpg"}})
        EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
    EXPECT_EQ(numbered_name("IMG_1.JPG", 2), "IMG_1 (2).JPG");
    // The number goes before the last dot, so "archive.tar.gz" keeps ".gz" as its ending.
    EXPECT_EQ(numbered_name("archive.tar.gz", 3), "archive.tar (3).gz");
    // Here a leading dot is kept and starts no extension; removing it is the work of
    // safe_file_name.
    EXPECT_EQ(numbered_name(".hidden", 2), ".hidden (2)");
    EXPECT_EQ(numbered_name("README", 5), "README (5)");
    EXPECT_EQ(numbered_name("photo.", 2), "photo (2).");
}

TEST_F(Transfer, SenderRefusalsBeforeAnyFrame) {
    EXPECT_EQ(send_batch(*sender, send_streams, {}, 100, cancel, {}).error().display_text(),
              "нечего передавать: список файлов пуст");
    OutgoingFile huge = file("huge.jpg", "x");
    // Only the declared size grows; the file on disk still has one byte. The limit is thus checked
    // against the declaration, before reading.
    huge.size = MAX_FILE_BYTES + 1;
    EXPECT_EQ(send_batch(*sender, send_streams, {huge}, 100, cancel, {}).error().display_text(),
              "файл 536870913 байт больше предела 536870912");
    // Set ahead of the call with a valid file, so cancelling is the only reason left to refuse.
    cancel = true;
    EXPECT_EQ(send_batch(*sender, send_streams, {file("a", "a")}, 100, cancel, {}).error().display_text(),
              "передача отменена");
    // Covers the three calls together: none of them sent even a manifest.
    EXPECT_TRUE(sender->sent.empty());
}

TEST_F(Transfer, SourceChangedAfterPreparation) {
    auto grown = file("grown.jpg", "abcd");
    // The file holds 4 bytes but declares 3, with the digest of exactly those 3. The digest alone
    // would match, so the extra byte has to be noticed.
    grown.size = 3;
    grown.sha256 = digest_of("abc");
    // No receiver is running, so the error has to come before any wait for an acknowledgement.
    auto result = send_batch(*sender, send_streams, {grown}, 1, cancel, {});
    EXPECT_EQ(result.error().display_text(), "файл grown.jpg изменился после подготовки");
    auto altered = file("same.jpg", "abc");
    // Here the length fits and only the digest differs, so the change shows once the whole file
    // has been hashed.
    altered.sha256 = digest_of("abd");
    result = send_batch(*sender, send_streams, {altered}, 65512, cancel, {});
    EXPECT_EQ(result.error().display_text(), "файл same.jpg изменился после подготовки");
}

// The receiver's side of a hand-made stream of frames.
struct Forged : Transfer {
    void frame(const std::string& stream, std::uint64_t counter, std::string_view plain) {
        // Sealed with the sender's streams and put straight into the receiver's input. The test
        // picks stream and counter freely, and value() throws if sealing fails.
        receiver->inject(send_streams.open(stream)->seal(counter, {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}).value());
    }
};

TEST_F(Forged, ReceiverFailureTable) {
    const std::string hex = digest_of("abc").to_hex();
    std::string upper = hex;
    // The receiver has to accept hex digits in either case, which the first row checks.
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    const FileHeader good{"a.jpg", 3, hex};
    struct Case {
        std::string name;
        FileHeader header;
        std::function<void(Forged&)> frames;
        std::string text;  // empty: succeeds
    };
    // In each row the header goes into the manifest and frames adds what follows it. The file's
    // own header must repeat the manifest entry. An empty chunk ends a file early: after "a" it
    // leaves 1 of 3 bytes. A frame sealed for photo-file-1 does not open as photo-file-0.
    const std::vector<Case> cases = {
        {"upper-case digest", {"a.jpg", 3, upper},
         [&](Forged& f) { f.frame("photo-file-0", 0, to_json(FileHeader{"a.jpg", 3, upper})), f.frame("photo-file-0", 1, "abc"); }, ""},
        {"63 digits", {"a.jpg", 3, hex.substr(1)}, [](Forged&) {},
         "кадр не прошёл проверку подлинности: sha-256 mismatch: expected 64-char hex digest, got 63 characters"},
        {"too large", {"a.jpg", MAX_FILE_BYTES + 1, hex}, [](Forged&) {}, "файл 536870913 байт больше предела 536870912"},
        {"unsafe", {"photos/a.jpg", 3, hex}, [](Forged&) {}, "недопустимое имя файла: photos/a.jpg"},
        {"header differs", good, [&](Forged& f) { f.frame("photo-file-0", 0, to_json(FileHeader{"b.jpg", 3, hex})); },
         "манифест передачи не разобрался"},
        {"empty chunk", good,
         [&](Forged& f) { f.frame("photo-file-0", 0, to_json(good)), f.frame("photo-file-0", 1, "a"), f.frame("photo-file-0", 2, ""); },
         "получено 1 из 3 байт"},
        {"one byte too many", good,
         [&](Forged& f) { f.frame("photo-file-0", 0, to_json(good)), f.frame("photo-file-0", 1, "abcd"); },
         "получено больше объявленных 3 байт"},
        {"altered content", good,
         [&](Forged& f) { f.frame("photo-file-0", 0, to_json(good)), f.frame("photo-file-0", 1, "abd"); },
         "SHA-256 не совпал: ожидался " + hex + ", получен " + digest_of("abd").to_hex()},
        {"another stream's frame", good, [&](Forged& f) { f.frame("photo-file-1", 0, to_json(good)); },
         "кадр не прошёл проверку подлинности: cryptographic operation failed"},
        {"nothing comes", good, [](Forged&) {}, "транспорт: the direct channel did not open in time"},
    };
    for (const auto& c : cases) {
        // A new folder per row, so the emptiness check below speaks for this row alone.
        kavelon_base::TempDir fresh{"kavelon-inbox-"};
        // A new pair drops frames that an earlier row left unread.
        std::tie(sender, receiver) = MemoryChannel::pair();
        const auto m = send_streams.open("photo-manifest").value();
        const std::string json = to_json(BatchHeader{{c.header}});
        // The manifest has to be queued ahead of the row's frames, since the pipe is first in,
        // first out. With everything queued before receiving starts, no second thread is needed.
        receiver->inject(m.seal(0, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}).value());
        c.frames(*this);
        // The short wait bounds the row in which nothing follows the manifest; it ends in a
        // timeout.
        const auto r = receive_batch(*receiver, receive_streams, fresh.path(), 300ms, {});
        if (c.text.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().display_text();
            EXPECT_EQ(read_file(fresh.path() / "a.jpg"), "abc");
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().display_text(), c.text) << c.name;
            EXPECT_TRUE(fs::is_empty(fresh.path())) << c.name;  // no part file left, nothing published
        }
    }
}

TEST_F(Transfer, AcknowledgementMustBeExactlyOk) {
    // One answer differs in case, the other by a trailing newline, so neither folding nor trimming
    // is allowed.
    for (const std::string& ack : {std::string("OK"), std::string("ok\n")}) {
        std::tie(sender, receiver) = MemoryChannel::pair();
        const auto f = file("a.jpg", "abc");
        std::thread t([&] {
            // Plays the receiver: takes every frame, then answers with `ack`.
            for (int i = 0; i < 3; ++i) (void)receiver->receive(2s);
            receiver->send(receive_streams.open("photo-ack-0")->seal(0, {reinterpret_cast<const std::uint8_t*>(ack.data()), ack.size()}).value());
        });
        const auto r = send_batch(*sender, send_streams, {f}, 65512, cancel, {});
        // Joined before the assertion, because ASSERT returns early and would destroy a running
        // thread.
        t.join();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display_text(), "устройство не подтвердило файл a.jpg");
    }
}

TEST_F(Transfer, CancelBetweenReads) {
    const auto big = file("big.jpg", std::string(10000, 'x'));
    std::atomic<int> frames{0};
    sender->tamper = [&](SealedChunk&) {
        // The hook runs inside send, so the fourth frame still goes out, and the flag is seen
        // before the next read. Uncancelled, 10000 bytes in chunks of 1000 would make 12 frames.
        if (++frames == 4) cancel = true;
    };
    const auto r = send_batch(*sender, send_streams, {big}, 1000, cancel, {});
    EXPECT_EQ(r.error().display_text(), "передача отменена");
    EXPECT_EQ(frames.load(), 4);  // manifest, header, two chunks
}

TEST_F(Transfer, ABatchOverTheFreeSpaceFailsBeforeAnyFile) {
    const auto a = file("a.jpg", std::string(5000, 'a'));
    std::optional<std::expected<BatchOutcome, TransferError>> sent;
    std::thread t([&] { sent = send_batch(*sender, send_streams, {a}, 65512, cancel, {}); });
    // The last two arguments replace the free-space query and set the reserve. 5000 bytes plus 100
    // in reserve need 5100, more than the 4000 reported.
    const auto r = receive_batch(*receiver, receive_streams, inbox.path(), 300ms, {},
                                 [](const fs::path&) { return std::optional<std::uint64_t>(4000); }, 100);
    // The sender may be waiting for an acknowledgement that will not come. Closing wakes it, so
    // the join can return.
    receiver->close();
    t.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display_text(), "в каталоге приёма не хватает места: нужно 5100 байт, свободно 4000 байт");
    EXPECT_TRUE(fs::is_empty(inbox.path()));
}

// ENOSPC halfway through a file, on a small tmpfs in a mount namespace of
// the forked child's own.
TEST(TransferDisk, FullDiskMidFileRemovesItsPart) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        kavelon_base::TempDir mount_point{"kavelon-tmpfs-"};
        // The mounts are made private first, so the tmpfs does not spread to the parent's
        // namespace. This needs the right to mount; without it the child exits with 3 and the test
        // fails.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::fprintf(stderr, "cannot mount a tmpfs: %s\n", std::strerror(errno));
            ::_exit(3);
        }
        kavelon_base::TempDir sources{"kavelon-send-"};
        auto [sender, receiver] = MemoryChannel::pair();
        KeyStreams s1, s2;
        std::atomic<bool> cancel{false};
        // 2 MiB into a 1 MiB file system, so writing has to break off partway through.
        const std::string bytes(2 * 1024 * 1024, 'z');
        write_file(sources.path() / "big", bytes);
        const OutgoingFile f{"big.jpg", sources.path() / "big", bytes.size(), digest_of(bytes)};
        std::thread t([&] { (void)send_batch(*sender, s1, {f}, 65512, cancel, {}); });
        // The seam says there is room; the disk then fills up.
        const auto r = receive_batch(*receiver, s2, mount_point.path(), 300ms, {},
                                     [](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); });
        receiver->close();
        t.join();
        // Testing !r first keeps error() from being called on a success. The folder is checked
        // while still mounted; after the unmount the path would show the directory underneath.
        const bool ok = !r && r.error().kind == Kind::NoSpace &&
                        r.error().display_text().starts_with("в каталоге приёма не хватает места: нужно 2097152 байт") &&
                        fs::is_empty(mount_point.path());
        // Assertions in the child would not reach the parent's test report, so details go to
        // stderr and the verdict into the exit code.
        if (!ok) std::fprintf(stderr, "got: %s\n", r ? "success" : r.error().display_text().c_str());
        ::umount(mount_point.path().c_str());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as a failure too, not just a non-zero exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A receiver killed at random points never leaves a final-named file that
// differs from its source.
TEST(TransferCrash, KilledReceiverNeverPublishesAPartialFile) {
    kavelon_base::TempDir sources{"kavelon-send-"};
    std::vector<OutgoingFile> files;
    // The fixed seed repeats the same contents and delays; where a kill lands still depends on
    // scheduling.
    std::mt19937 rng(42);
    for (int i = 0; i < 6; ++i) {
        // Sizes run from 200000 to 450000 bytes, so the six files end at uneven points of the
        // transfer.
        std::string bytes(200'000 + i * 50'000, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        const auto path = sources.path() / ("f" + std::to_string(i));
        write_file(path, bytes);
        files.push_back({"photo" + std::to_string(i) + ".jpg", path, bytes.size(), digest_of(bytes)});
    }
    for (int run = 0; run < 25; ++run) {
        kavelon_base::TempDir inbox{"kavelon-inbox-"};
        const pid_t pid = ::fork();
        // Both ends live in the child, so one kill stops them together. The child leaves through
        // _exit, which skips the destructors of its copies of the parent's folders.
        if (pid == 0) {
            auto [sender, receiver] = MemoryChannel::pair();
            KeyStreams s1, s2;
            std::atomic<bool> cancel{false};
            // Started after the fork, because a forked child has only the thread that called it.
            // Chunks of 4096 bytes split the first file into 49, giving the kill many places to
            // land.
            std::thread t([&] { (void)send_batch(*sender, s1, files, 4096, cancel, {}); });
            (void)receive_batch(*receiver, s2, inbox.path(), 2s, {});
            t.join();
            ::_exit(0);
        }
        // Waits 500 to 60499 microseconds. The kill may come before the first file or after the
        // last; both are valid outcomes.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 60000));
        ::kill(pid, SIGKILL);
        // The child has to be gone before the folder is read, or files could still change under
        // the check. Its status is ignored, since it may have finished first.
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (const auto& e : fs::directory_iterator(inbox.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".")) continue;  // staging files may stay
            // The inbox starts empty and the six names differ, so no numbering occurs and a
            // published name must match a source exactly.
            const auto it = std::find_if(files.begin(), files.end(), [&](const OutgoingFile& f) { return f.name == name; });
            ASSERT_NE(it, files.end()) << name;
            EXPECT_EQ(digest_of(read_file(e.path())), it->sha256) << "run " << run << " " << name;
        }
    }
}

}  // namespace
}  // namespace kavelon_delivery
