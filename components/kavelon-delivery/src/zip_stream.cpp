#include "kavelon_delivery/zip_stream.hpp"

#include <exception>

#include "kavelon_base/log.hpp"

namespace kavelon_delivery {
namespace {

constexpr const char* kLogTarget = "kavelon_delivery::zip_stream";
constexpr std::uint64_t kLargeFileLimit = 0xFFFFFFFEu;
constexpr std::size_t kCopyBlock = 8192;

class ChannelStream final : public ByteStream {
public:
    explicit ChannelStream(BlockReceiver receiver) : receiver_(std::move(receiver)) {}
    std::optional<ByteItem> next() override { return receiver_.receive(); }

private:
    BlockReceiver receiver_;
};

// Each read goes into a block of its own that the sink may keep.
std::expected<void, DeliveryError> copy_member(ZipStreamWriter& zip, BlockingSource& source) {
    for (;;) {
        ByteBlock block(kCopyBlock);
        auto got = source.read(block);
        if (!got) return std::unexpected(DeliveryError::io(got.error()));
        if (*got == 0) return {};
        block.resize(*got);
        if (auto put = zip.write_block(std::move(block)); !put) return std::unexpected(DeliveryError::io(put.error()));
    }
}

// Logs an abnormal end of the writer: an exception, or a job dropped unrun.
struct WriterWatch {
    bool ended = false;
    ~WriterWatch() {
        if (!ended) LOG_WARN(kLogTarget, "zip writer task failed error={}", "the writer was cancelled");
    }
};

}  // namespace

std::expected<void, DeliveryError> write_archive(ByteSink& sink, const std::vector<ZipMember>& members,
                                                 EntryReader& reader, ZipMethod method) {
    const std::vector<std::string> names = plan_names(members);
    ZipStreamWriter zip(sink);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& m = members[i];
        ZipEntryOptions options;
        options.method = method;
        options.modified = reader.modified_time(m.id);
        options.large_file = !m.size || *m.size > kLargeFileLimit;
        if (auto started = zip.start_entry(names[i], options); !started) {
            return std::unexpected(DeliveryError::archive(started.error().text));
        }
        auto source = reader.open_blocking(m.id);
        if (!source) return std::unexpected(source.error());
        if (auto copied = copy_member(zip, **source); !copied) return copied;
    }
    if (auto done = zip.finish(); !done) return std::unexpected(DeliveryError::archive(done.error().text));
    return {};
}

std::expected<void, IoError> ChannelWriter::write(std::span<const std::uint8_t> bytes) {
    return write_block(ByteBlock(bytes.begin(), bytes.end()));
}

std::expected<void, IoError> ChannelWriter::write_block(ByteBlock&& block) {
    if (!sender_.send(std::move(block))) return std::unexpected(IoError::broken_pipe("client gone"));
    return {};
}

void ChannelWriter::send_error(IoError error) { (void)sender_.send(std::unexpected(std::move(error))); }

std::unique_ptr<ByteStream> stream_zip_members(std::vector<ZipMember> members, std::shared_ptr<EntryReader> reader,
                                               ZipMethod method, Runtime& runtime) {
    auto [sender, receiver] = block_channel();
    auto watch = std::make_shared<WriterWatch>();
    runtime.spawn_blocking([members = std::move(members), reader = std::move(reader), method,
                            sender = std::move(sender), watch]() mutable {
        try {
            ChannelWriter writer(std::move(sender));
            if (auto done = write_archive(writer, members, *reader, method); !done) {
                writer.send_error(IoError::other(done.error().to_string()));
            }
        } catch (const std::exception& e) {
            LOG_WARN(kLogTarget, "zip writer task failed error={}", e.what());
        } catch (...) {
            LOG_WARN(kLogTarget, "zip writer task failed error={}", "unknown failure");
        }
        watch->ended = true;
    });
    return std::make_unique<ChannelStream>(std::move(receiver));
}

std::unique_ptr<ByteStream> stream_zip(std::shared_ptr<const Manifest> manifest, std::shared_ptr<EntryReader> reader,
                                       ZipMethod method, Runtime& runtime) {
    return stream_zip_members(members_of(manifest->entries()), std::move(reader), method, runtime);
}

}  // namespace kavelon_delivery
