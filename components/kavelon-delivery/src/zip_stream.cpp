#include "kavelon_delivery/zip_stream.hpp"

#include <deque>
#include <exception>

#include "archive_steps.hpp"
#include "kavelon_base/log.hpp"

namespace kavelon_delivery {
namespace {

constexpr const char* kLogTarget = "kavelon_delivery::zip_stream";
constexpr std::size_t kFileBlock = 8192;
// Large enough that what a block costs on its way to the socket vanishes
// beside the copy; below the allocator's mmap threshold, so blocks come from
// its free lists rather than fresh pages.
constexpr std::size_t kStreamBlock = 64 << 10;

// Keeps every write as one block until the stream hands it out, and the
// content blocks given back for the next ones, so a long archive runs on a
// fixed set of buffers whichever thread pulls it.
class BlockQueue final : public ByteSink {
public:
    std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) override {
        blocks.emplace_back(bytes.begin(), bytes.end());
        return {};
    }
    // A block mostly empty is copied, so that a run of small members never
    // holds a large buffer each.
    std::expected<void, IoError> write_block(ByteBlock& block) override {
        if (block.size() < block.capacity() / 2) return write(block);
        blocks.push_back(std::exchange(block, spare()));
        return {};
    }
    void give_back(ByteBlock block) {
        if (block.capacity() >= kStreamBlock && spares_.size() < kSpares) spares_.push_back(std::move(block));
    }
    std::deque<ByteBlock> blocks;

private:
    // More than the server keeps on its way to a socket.
    static constexpr std::size_t kSpares = 64;
    ByteBlock spare() {
        if (spares_.empty()) return {};
        ByteBlock b = std::move(spares_.back());
        spares_.pop_back();
        return b;
    }
    std::vector<ByteBlock> spares_;
};

class ZipStream final : public ByteStream {
public:
    ZipStream(std::vector<ZipMember> members, std::shared_ptr<EntryReader> reader, ZipMethod method)
        : members_(std::move(members)), reader_(std::move(reader)), method_(method) {}

    std::optional<ByteItem> next() override {
        while (queue_.blocks.empty() && !ended_) advance(nullptr);
        if (!queue_.blocks.empty()) return ByteItem(take_block());
        if (failure_) return ByteItem(std::unexpected(*std::exchange(failure_, std::nullopt)));
        return std::nullopt;
    }
    void give_back(ByteBlock block) override { queue_.give_back(std::move(block)); }

    // Content that is in files stays there, for the socket to take.
    [[nodiscard]] bool gives_file_pieces() const override { return true; }
    std::optional<PieceItem> next_piece(std::size_t max) override {
        ArchiveSteps::InFile in_file{max, std::nullopt};
        while (queue_.blocks.empty() && !in_file.piece && !ended_) advance(&in_file);
        if (!queue_.blocks.empty()) return PieceItem(take_block());
        if (in_file.piece) return PieceItem(*in_file.piece);
        if (failure_) return PieceItem(std::unexpected(*std::exchange(failure_, std::nullopt)));
        return std::nullopt;
    }

private:
    ByteBlock take_block() {
        ByteBlock b = std::move(queue_.blocks.front());
        queue_.blocks.pop_front();
        return b;
    }

    // The names are planned at the first step, not by the caller of
    // stream_zip, which may be a network thread.
    void advance(ArchiveSteps::InFile* in_file) {
        try {
            if (!steps_) steps_.emplace(queue_, members_, *reader_, method_, kStreamBlock);
            auto more = steps_->step(in_file);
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
