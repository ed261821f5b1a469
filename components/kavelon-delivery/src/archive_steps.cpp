#include "archive_steps.hpp"

#include <algorithm>

namespace kavelon_delivery {
namespace {

constexpr std::uint64_t kLargeFileLimit = 0xFFFFFFFEu;
// Content left in its file is read only for the CRC: in reads that stay in
// a core's cache until it is taken, and few enough that the calls vanish.
constexpr std::size_t kFileRead = 256 << 10;

}  // namespace

ArchiveSteps::ArchiveSteps(ByteSink& sink, const std::vector<ZipMember>& members, EntryReader& reader,
                           ZipMethod method, std::size_t block)
    : zip_(sink), members_(members), names_(plan_names(members)), reader_(reader), method_(method), block_(block) {}

std::expected<bool, DeliveryError> ArchiveSteps::step(InFile* in_file) {
    if (finished_) return false;
    if (!source_) return next_ < members_.size() ? start_member() : finish();
    return content(in_file);
}

std::expected<bool, DeliveryError> ArchiveSteps::start_member() {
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
    at_ = 0;
    return true;
}

// The bytes sent from the file are read a second time there; should the
// file change in between, the member's CRC-32 tells the unpacker.
std::expected<bool, DeliveryError> ArchiveSteps::content(InFile* in_file) {
    const int fd = in_file != nullptr ? source_->descriptor() : -1;
    buffer_.resize(fd >= 0 ? std::min(kFileRead, in_file->max) : block_);
    auto got = source_->read(buffer_);
    if (!got) return std::unexpected(DeliveryError::io(got.error()));
    if (*got == 0) {
        source_.reset();
        ++next_;
        return true;
    }
    buffer_.resize(*got);
    auto put = fd >= 0 ? zip_.write_elsewhere(buffer_) : zip_.write_block(buffer_);
    if (!put) return std::unexpected(DeliveryError::io(put.error()));
    if (fd >= 0) in_file->piece = FilePiece{fd, at_, *got};
    at_ += *got;
    return true;
}

std::expected<bool, DeliveryError> ArchiveSteps::finish() {
    finished_ = true;
    if (auto done = zip_.finish(); !done) return std::unexpected(DeliveryError::archive(done.error().text));
    return false;
}

}  // namespace kavelon_delivery
