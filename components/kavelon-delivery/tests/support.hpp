/*
 * Supplies the in-memory objects that archive tests read from, the sinks they write to, and
 * helpers for running outside tools on the result. An archive writer opens a source through
 * MemoryReader, reads it in blocks and passes its output to a sink, which keeps it in a sparse
 * file or in a string. MemoryReader's maps are guarded by one mutex, while its counters are atomic
 * and partly shared with the sources. A sparse file has its full length only after close, so close
 * the sink before another program reads the file.
 */
#pragma once
// Readers, sinks and outside tools for the delivery tests.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>


#include "kavelon_base/run_tool.hpp"
#include "kavelon_delivery/reader.hpp"
#include "kavelon_delivery/zip_writer.hpp"

namespace kavelon_delivery::testing {

// Objects held in memory; an object of `zeros` bytes costs nothing.
class MemoryReader final : public EntryReader {
public:
    // Replaces what was stored under the id; sources already open keep the copy they were given.
    void put(const std::string& id, std::string bytes) {
        std::lock_guard lock(mutex_);
        objects_[id] = Object{std::move(bytes), 0, false};
    }
    void put_zeros(const std::string& id, std::uint64_t size) {
        std::lock_guard lock(mutex_);
        objects_[id] = Object{{}, size, true};
    }
    // The failure stays for later opens too and is looked up before the object, so the id need not
    // have been put.
    void fail_open(const std::string& id, DeliveryError error) {
        std::lock_guard lock(mutex_);
        failures_.insert_or_assign(id, std::move(error));
    }
    void set_modified(const std::string& id, std::int64_t unix_seconds) {
        std::lock_guard lock(mutex_);
        modified_[id] = unix_seconds;
    }
    // Counts attempts, failed and throwing ones included, because open_blocking increments before
    // it checks anything.
    int opens() const { return opens_.load(); }
    int reads() const { return *reads_; }
    // Makes opening `id` throw, as a broken reader might.
    void throw_on_open(const std::string& id) {
        // One id at a time: a later call replaces the earlier one.
        std::lock_guard lock(mutex_);
        throwing_ = id;
    }
    // Sources alive now; a return to zero shows that the code under test released what it opened.
    int open_sources() const { return *live_; }

    std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_range(const DeliveryId&, std::uint64_t,
                                                                         std::uint64_t) override {
        // Ranged reading is not offered here: the call is refused for any id and is not counted in
        // opens.
        return std::unexpected(DeliveryError::unknown_object());
    }

    std::expected<std::unique_ptr<BlockingSource>, DeliveryError> open_blocking(const DeliveryId& id) override {
        std::lock_guard lock(mutex_);
        ++opens_;
        // A set failure wins over throwing, and both win over the lookup.
        if (auto f = failures_.find(id.str()); f != failures_.end()) return std::unexpected(f->second);
        if (id.str() == throwing_) throw std::runtime_error("reader exploded");
        auto it = objects_.find(id.str());
        if (it == objects_.end()) return std::unexpected(DeliveryError::unknown_object());
        // The source gets its own copy of the object, so it reads without the reader's lock.
        return std::make_unique<Source>(it->second, live_, reads_);
    }

    std::optional<std::int64_t> modified_time(const DeliveryId& id) const override {
        std::lock_guard lock(mutex_);
        const auto it = modified_.find(id.str());
        if (it == modified_.end()) return std::nullopt;
        return it->second;
    }

private:
    struct Object {
        std::string bytes;
        std::uint64_t zero_size = 0;
        bool zeros = false;
    };
    struct Source final : BlockingSource {
        Source(const Object& o, std::shared_ptr<std::atomic<int>> live, std::shared_ptr<std::atomic<int>> reads)
            : object(o), live_count(std::move(live)), read_count(std::move(reads)) {
            ++*live_count;
        }
        ~Source() override { --*live_count; }
        std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
            ++*read_count;
            const std::uint64_t size = object.zeros ? object.zero_size : object.bytes.size();
            // pos never passes size, so the subtraction cannot wrap. At the end n is 0, which
            // tells the caller to stop: a 20-byte object read into 16 bytes gives 16, 4, then 0.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size - pos));
            if (object.zeros) {
                std::memset(out.data(), 0, n);
            } else {
                std::memcpy(out.data(), object.bytes.data() + pos, n);
            }
            pos += n;
            return n;
        }
        Object object;
        std::uint64_t pos = 0;
        std::shared_ptr<std::atomic<int>> live_count;
        std::shared_ptr<std::atomic<int>> read_count;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Object> objects_;
    std::map<std::string, DeliveryError> failures_;
    std::map<std::string, std::int64_t> modified_;
    std::atomic<int> opens_{0};
    // Shared with the sources, whose destructors still count down if they outlive the reader.
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
    std::string throwing_;
};

// Writes into a file; blocks of zero bytes become holes, so archives of
// many gigabytes take little room.
class SparseFileSink final : public ByteSink {
public:
    explicit SparseFileSink(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~SparseFileSink() override { close(); }
    std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override {
        static const std::array<std::uint8_t, 65536> zeros{};
        // A zero block is skipped and only the position moves. Blocks longer than the comparison
        // array are written out in full, whatever they hold.
        if (bytes.size() <= zeros.size() && std::memcmp(bytes.data(), zeros.data(), bytes.size()) == 0) {
            pos_ += bytes.size();
            return {};
        }
        // Writes at pos_ explicitly, because skipped blocks do not move the descriptor's own
        // offset.
        if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(pos_)) != static_cast<ssize_t>(bytes.size())) {
            return std::unexpected(IoError::from_errno(errno));
        }
        pos_ += bytes.size();
        return {};
    }
    void close() {
        // Makes a second call harmless, as when the destructor follows an explicit close.
        if (fd_ < 0) return;
        // A hole at the very end is not part of the file until its length is set: ten data bytes
        // followed by 65536 skipped zeros would otherwise leave a file of 10 bytes, not 65546.
        if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) std::perror("ftruncate");
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::uint64_t pos_ = 0;
};

struct VectorSink final : ByteSink {
    std::string bytes;
    // Keeps everything in memory and reports no errors, so it suits small archives whose bytes are
    // inspected directly.
    std::expected<void, IoError> write(std::span<const std::uint8_t> b) override {
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
        return {};
    }
};

using kavelon_base::run_tool;
// Paths placed in a run_tool command line go through this, so spaces or quotes in them do not
// split the command.
inline std::string quoted(const std::filesystem::path& p) { return kavelon_base::shell_quoted(p); }

}  // namespace kavelon_delivery::testing
