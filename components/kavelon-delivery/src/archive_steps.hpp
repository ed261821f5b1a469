#pragma once
// One archive a step at a time: a member's start, one read of its content,
// or the end records. Shared by the writer of whole archives and the
// stream that is written as it is pulled.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_delivery/zip_stream.hpp"

namespace kavelon_delivery {

class ArchiveSteps {
public:
    // Content is read `block` bytes at a time.
    ArchiveSteps(ByteSink& sink, const std::vector<ZipMember>& members, EntryReader& reader, ZipMethod method,
                 std::size_t block);

    // Where content read from a member in an open file goes instead of the
    // sink: it is counted and left in the file, and `piece` says where.
    struct InFile {
        std::size_t max = 0;
        std::optional<FilePiece> piece;
    };

    // False once the archive is finished.
    std::expected<bool, DeliveryError> step(InFile* in_file = nullptr);

private:
    std::expected<bool, DeliveryError> start_member();
    std::expected<bool, DeliveryError> content(InFile* in_file);
    std::expected<bool, DeliveryError> finish();

    ZipStreamWriter zip_;
    const std::vector<ZipMember>& members_;
    std::vector<std::string> names_;
    EntryReader& reader_;
    ZipMethod method_;
    std::size_t block_;
    // Content is read straight into the block that leaves: a sink that
    // keeps blocks takes it and leaves a spare one.
    ByteBlock buffer_;
    std::size_t next_ = 0;
    std::unique_ptr<BlockingSource> source_;
    std::uint64_t at_ = 0;
    bool finished_ = false;
};

}  // namespace kavelon_delivery
