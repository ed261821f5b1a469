#include "kavelon_delivery/zip_stream.hpp"

#include <deque>
#include <exception>

#include "kavelon_base/log.hpp"

namespace kavelon_delivery {
namespace {

constexpr const char* kLogTarget = "kavelon_delivery::zip_stream";
constexpr std::uint64_t kLargeFileLimit = 0xFFFFFFFEu;
constexpr std::size_t kFileBlock = 8192;
// Large enough that what a block costs on its way to the socket vanishes
// beside the copy; below the allocator's mmap threshold, so blocks come from
// its free lists rather than fresh pages.
constexpr std::size_t kStreamBlock = 64 << 10;

// One archive a step at a time: a member's start, one block of its
// content, or the end records.
class ArchiveSteps {
public:
    ArchiveSteps(ByteSink& sink, const std::vector<ZipMember>& members, EntryReader& reader, ZipMethod method,
                 std::size_t block)
        : zip_(sink), members_(members), names_(plan_names(members)), reader_(reader), method_(method),
          buffer_(block) {}

    // False once the archive is finished.
    std::expected<bool, DeliveryError> step() {
        if (finished_) return false;
        if (!source_) return next_ < members_.size() ? start_member() : finish();
        // One buffer for every read: it stays in the cache, and a sink that
        // keeps blocks copies out only what was read.
        auto got = source_->read(buffer_);
        if (!got) return std::unexpected(DeliveryError::io(got.error()));
        if (*got == 0) {
            source_.reset();
            ++next_;
            return true;
        }
        auto put = zip_.write(std::span<const std::uint8_t>(buffer_.data(), *got));
        if (!put) return std::unexpected(DeliveryError::io(put.error()));
        return true;
    }

private:
    std::expected<bool, DeliveryError> start_member() {
        const ZipMember& m = members_[next_];
        ZipEntryOptions options;
        options.method = method_;
        options.modified = reader_.modified_time(m.id);
        options.large_file = !m.size || *m.size > kLargeFileLimit;
        if (auto started = zip_.start_entry(names_[next_], options); !started) {
            return std::unexpected(DeliveryError::archive(started.error().text));
        }
        auto source = reader_.open_blocking(m.id);
        if (!source) return std::unexpected(source.error());
        source_ = std::move(*source);
        return true;
    }

    std::expected<bool, DeliveryError> finish() {
        finished_ = true;
        if (auto done = zip_.finish(); !done) return std::unexpected(DeliveryError::archive(done.error().text));
        return false;
    }

    ZipStreamWriter zip_;
    const std::vector<ZipMember>& members_;
    std::vector<std::string> names_;
    EntryReader& reader_;
    ZipMethod method_;
    ByteBlock buffer_;
    std::size_t next_ = 0;
    std::unique_ptr<BlockingSource> source_;
    bool finished_ = false;
};

// Keeps every write as one block until the stream hands it out.
class BlockQueue final : public ByteSink {
public:
    std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override {
        blocks.emplace_back(bytes.begin(), bytes.end());
        return {};
    }
    std::deque<ByteBlock> blocks;
};

class ZipStream final : public ByteStream {
public:
    ZipStream(std::vector<ZipMember> members, std::shared_ptr<EntryReader> reader, ZipMethod method)
        : members_(std::move(members)), reader_(std::move(reader)), method_(method) {}

    std::optional<ByteItem> next() override {
        while (queue_.blocks.empty() && !ended_) advance();
        if (!queue_.blocks.empty()) {
            ByteItem item(std::move(queue_.blocks.front()));
            queue_.blocks.pop_front();
            return item;
        }
        if (failure_) return ByteItem(std::unexpected(*std::exchange(failure_, std::nullopt)));
        return std::nullopt;
    }

private:
    // The names are planned at the first step, not by the caller of
    // stream_zip, which may be a network thread.
    void advance() {
        try {
            if (!steps_) steps_.emplace(queue_, members_, *reader_, method_, kStreamBlock);
            auto more = steps_->step();
            if (!more) failure_ = IoError::other(more.error().to_string());
            ended_ = !more || !*more;
        } catch (const std::exception& e) {
            abandon(e.what());
        } catch (...) {
            abandon("unknown failure");
        }
        if (ended_) steps_.reset();
    }

    // What was written still goes out; no error item follows.
    void abandon(const char* why) {
        LOG_WARN(kLogTarget, "zip writer task failed error={}", why);
        ended_ = true;
    }

    std::vector<ZipMember> members_;
    std::shared_ptr<EntryReader> reader_;
    ZipMethod method_;
    BlockQueue queue_;
    std::optional<ArchiveSteps> steps_;
    std::optional<IoError> failure_;
    bool ended_ = false;
};

}  // namespace

std::expected<void, DeliveryError> write_archive(ByteSink& sink, const std::vector<ZipMember>& members,
                                                 EntryReader& reader, ZipMethod method) {
    ArchiveSteps steps(sink, members, reader, method, kFileBlock);
    for (;;) {
        auto more = steps.step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
    }
}

std::unique_ptr<ByteStream> stream_zip_members(std::vector<ZipMember> members, std::shared_ptr<EntryReader> reader,
                                               ZipMethod method) {
    return std::make_unique<ZipStream>(std::move(members), std::move(reader), method);
}

std::unique_ptr<ByteStream> stream_zip(std::shared_ptr<const Manifest> manifest, std::shared_ptr<EntryReader> reader,
                                       ZipMethod method) {
    return stream_zip_members(members_of(manifest->entries()), std::move(reader), method);
}

}  // namespace kavelon_delivery
