/*
 * Stands in for time and storage, so that a test decides when a session ages and how an object
 * opens, stalls or breaks. A test stores bytes under an id and may attach a behaviour. The server
 * then opens the object through the EntryReader interface and gets a stream or source with its own
 * copy, so later changes reach later opens only. Counters of opens and live streams let a test
 * wait for a known state with the polling helper. Delays and polling run in real time, while the
 * clock moves only when told to. A second reader serves the same interface from real files.
 */
#pragma once
// A fixed clock and an in-memory reader of byte ranges for the LAN tests.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kavelon_delivery/file_range.hpp"
#include "kavelon_delivery/manifest.hpp"
#include "kavelon_delivery/reader.hpp"
#include "kavelon_signaling/clock.hpp"

namespace kavelon_delivery::testing {

// Whether `f` holds within `limit`, asked every 20 ms.
template <class F>
bool eventually(F&& f, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asks once more after the deadline, so a slow condition or a zero limit still gets a last
    // try. The condition runs at least once and often many times, so it must bear repeating, and
    // its own run time comes on top of the limit.
    return f();
}

class FixedClock final : public kavelon_signaling::Clock {
public:
    explicit FixedClock(std::uint64_t now = 1'700'000'000) : now_(now) {}
    [[nodiscard]] std::uint64_t now_unix() const override { return now_.load(); }
    void set(std::uint64_t now) { now_ = now; }
    void advance(std::uint64_t seconds) { now_ += seconds; }

private:
    // Atomic because a test may move the time while server threads read it.
    std::atomic<std::uint64_t> now_;
};

// Objects in memory, read in blocks of `block` bytes. An object can fail to
// open, stall its open or each block by a delay, or fail after some blocks.
class RangeReader final : public EntryReader {
public:
    // A default value means no delay and no failure, so assigning one returns an object to normal.
    struct Behaviour {
        std::optional<DeliveryError> open_error;
        // Applied by open_range only; open_blocking does not wait for it.
        std::chrono::milliseconds open_delay{0};
        std::chrono::milliseconds block_delay{0};
        // Counts blocks already delivered: 0 fails on the first read, 2 after two good blocks.
        // Only streams from open_range heed it.
        std::optional<std::size_t> fail_after_blocks;

        static Behaviour failing(DeliveryError e) {
            Behaviour b;
            b.open_error = std::move(e);
            return b;
        }
        // The block delay defaults to zero, so stalling(1500ms) slows the open alone, and
        // stalling(0ms, 100ms) slows only the blocks.
        static Behaviour stalling(std::chrono::milliseconds open, std::chrono::milliseconds block = {}) {
            Behaviour b;
            b.open_delay = open;
            b.block_delay = block;
            return b;
        }
        static Behaviour breaking_after(std::size_t blocks) {
            Behaviour b;
            b.fail_after_blocks = blocks;
            return b;
        }
    };

    explicit RangeReader(std::size_t block = 64 * 1024) : block_(block) {}

    void put(const std::string& id, std::string bytes) {
        std::lock_guard lock(mutex_);
        // Replaces the bytes but keeps a behaviour set earlier, so the two setters can be called
        // in either order.
        objects_[id].bytes = std::move(bytes);
    }
    void set_behaviour(const std::string& id, Behaviour behaviour) {
        std::lock_guard lock(mutex_);
        // An id without bytes gets an empty object here. A misspelt id would then open as empty
        // instead of being unknown.
        objects_[id].behaviour = std::move(behaviour);
    }
    // Counts attempts, including those that fail or name an unknown id, so zero means the reader
    // was not asked at all.
    [[nodiscard]] int opens() const { return opens_.load(); }
    [[nodiscard]] int live_streams() const { return live_->load(); }

    std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_range(const DeliveryId& id, std::uint64_t start,
                                                                         std::uint64_t end) override {
        // The object is copied under the lock and used after it is released. A stalled open
        // therefore blocks neither other opens nor a test that changes the behaviour meanwhile.
        Object object;
        {
            std::lock_guard lock(mutex_);
            // Counted before the delay, so a test can see that an open has begun while it is still
            // stalled.
            ++opens_;
            auto it = objects_.find(id.str());
            if (it == objects_.end()) return std::unexpected(DeliveryError::unknown_object());
            object = it->second;
        }
        if (object.behaviour.open_delay.count() > 0) std::this_thread::sleep_for(object.behaviour.open_delay);
        if (object.behaviour.open_error) return std::unexpected(*object.behaviour.open_error);
        // The end is exclusive: start 10 and end 15 give the five bytes 10 to 14. An end past the
        // object is clipped, but a start past it makes substr throw.
        return std::make_unique<Stream>(object.bytes.substr(start, end - start), object.behaviour, block_, live_);
    }
    std::expected<std::unique_ptr<BlockingSource>, DeliveryError> open_blocking(const DeliveryId& id) override;

private:
    struct Object {
        std::string bytes;
        Behaviour behaviour;
    };
    struct Stream final : ByteStream {
        Stream(std::string b, Behaviour be, std::size_t block, std::shared_ptr<std::atomic<int>> live)
            : bytes(std::move(b)), behaviour(std::move(be)), block_size(block), live_count(std::move(live)) {
            // Counts from construction to destruction, so a stream that is finished but not yet
            // destroyed is still live.
            ++*live_count;
        }
        ~Stream() override { --*live_count; }
        std::optional<ByteItem> next() override {
            // Tested before the end of the data, so an object of exactly four blocks set to break
            // after four ends in an error and not in a normal end.
            if (behaviour.fail_after_blocks && blocks == *behaviour.fail_after_blocks) {
                // Steps past the limit so that the error is given once. A further call goes on
                // with the remaining data or reports the end.
                ++blocks;
                return ByteItem(std::unexpected(IoError::other("disk went away")));
            }
            if (pos >= bytes.size()) return std::nullopt;
            if (behaviour.block_delay.count() > 0) std::this_thread::sleep_for(behaviour.block_delay);
            // The last block may be short: 10,000 bytes in blocks of 4096 come as 4096, 4096 and
            // 1808.
            const std::size_t n = std::min(block_size, bytes.size() - pos);
            ByteBlock block(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                            bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += n;
            ++blocks;
            return ByteItem(std::move(block));
        }
        std::string bytes;
        Behaviour behaviour;
        std::size_t block_size;
        std::shared_ptr<std::atomic<int>> live_count;
        std::size_t pos = 0;
        std::size_t blocks = 0;
    };
    struct Source final : BlockingSource {
        Source(std::string b, std::chrono::milliseconds d) : bytes(std::move(b)), delay(d) {}
        std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
            // The delay applies to each read call, whatever its size, and is skipped at the end of
            // the data.
            if (pos < bytes.size() && delay.count() > 0) std::this_thread::sleep_for(delay);
            // Comes to 0 once all bytes are read, which is how the end is reported.
            const std::size_t n = std::min(out.size(), bytes.size() - pos);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, out.begin());
            pos += n;
            return n;
        }
        std::string bytes;
        std::chrono::milliseconds delay;
        std::size_t pos = 0;
    };

    std::size_t block_;
    // Guards the object map. The two counters are atomic and are read without it.
    std::mutex mutex_;
    std::map<std::string, Object> objects_;
    std::atomic<int> opens_{0};
    // Shared with the streams, so one that outlives the reader can still lower the count.
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

inline std::expected<std::unique_ptr<BlockingSource>, DeliveryError> RangeReader::open_blocking(const DeliveryId& id) {
    std::lock_guard lock(mutex_);
    ++opens_;
    auto it = objects_.find(id.str());
    if (it == objects_.end()) return std::unexpected(DeliveryError::unknown_object());
    if (it->second.behaviour.open_error) return std::unexpected(*it->second.behaviour.open_error);
    // Only the block delay is passed on. The bytes are copied while the lock is held, so a later
    // put does not disturb this source.
    return std::make_unique<Source>(it->second.bytes, it->second.behaviour.block_delay);
}

// Objects as files named by their ids in one folder, read as the desktop
// reads its frames.
class FileReader final : public EntryReader {
public:
    explicit FileReader(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Tests also write the objects through this path, which keeps the writing and reading sides in
    // agreement on file names.
    [[nodiscard]] std::filesystem::path path_of(const DeliveryId& id) const { return folder_ / id.str(); }

    std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_range(const DeliveryId& id, std::uint64_t start,
                                                                         std::uint64_t end) override {
        return open_file_range(path_of(id), start, end);
    }
    std::expected<std::unique_ptr<BlockingSource>, DeliveryError> open_blocking(const DeliveryId& id) override {
        // The close-on-exec flag keeps the descriptor out of child processes such as the curl
        // runs.
        const int fd = ::open(path_of(id).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(DeliveryError::io(IoError::from_errno(errno)));
        // From here on the source owns the descriptor and closes it when destroyed.
        return std::make_unique<Source>(fd);
    }

private:
    struct Source final : BlockingSource {
        explicit Source(int f) : fd(f) {}
        ~Source() override { ::close(fd); }
        // A copy would close the same descriptor a second time.
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
            const ssize_t n = ::read(fd, out.data(), out.size());
            if (n < 0) return std::unexpected(IoError::from_errno(errno));
            // May be less than was asked for; 0 means the end of the file.
            return static_cast<std::size_t>(n);
        }
        // Lends the descriptor without giving it up, so it is valid only while the source lives.
        [[nodiscard]] int descriptor() const override { return fd; }
        int fd;
    };

    std::filesystem::path folder_;
};

inline ManifestEntry entry(std::string id, std::string name, std::uint64_t size,
                           std::string mime = "image/jpeg") {
    ManifestEntry e;
    e.id = DeliveryId(std::move(id));
    e.name = std::move(name);
    // LanServer generates exactly this many bytes for the entry, so the manifest and the stored
    // object agree.
    e.size = size;
    e.mime = std::move(mime);
    return e;
}

}  // namespace kavelon_delivery::testing
