/*
 * Moves a batch of files between two peers over a Channel, with each frame sealed and opened
 * through a named stream. send_batch sends a manifest, then for each file a header frame and
 * numbered chunks, and waits for that file's "ok" before the next. receive_batch follows the same
 * order, and receive_one writes each file to a staging file that publish renames once size and
 * digest match. Both ends derive stream names from the manifest position, so steps and names must
 * change on both sides together. Failures come back as TransferError.
 */
#include "kavelon_delivery/p2p/file_transfer.hpp"
#include "kavelon_i18n/keys.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>

#include <fmt/format.h>

#include <kavelon_base/json_reader.hpp>
#include <kavelon_base/temp_file.hpp>
#include <kavelon_base/utf8.hpp>
#include <kavelon_domain/json_text.hpp>

#include "kavelon_delivery/zip_stream.hpp"

namespace kavelon_delivery {

namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonKind;
using kavelon_base::JsonReader;
using Kind = TransferError::Kind;

std::unexpected<TransferError> refuse(TransferError e) { return std::unexpected(std::move(e)); }

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Accepts two shapes: an object with three named fields, or a bare array in the order name, size,
// sha256. to_json writes only the object. Name and digest text are taken as they come and checked
// later in receive_one.
bool read_file_header(JsonReader& reader, FileHeader& out) {
    if (reader.peek() == JsonKind::Array) {
        if (!reader.begin_array("a file header")) return false;
        bool ok = reader.next_element() && reader.read_string(out.name) && reader.next_element() &&
                  reader.read_u64(out.size) && reader.next_element() && reader.read_string(out.sha256);
        if (!ok) return reader.ok() && reader.fail("invalid length, expected 3 elements");
        if (reader.next_element()) return reader.fail("trailing elements in a file header");
        return reader.ok();
    }
    static constexpr std::array<std::string_view, 3> names = {"name", "size", "sha256"};
    FieldSet fields(names);
    const bool read = kavelon_base::read_object(reader, "a file header", fields, [&](std::size_t i) {
        if (i == 0) return reader.read_string(out.name);
        if (i == 1) return reader.read_u64(out.size);
        return reader.read_string(out.sha256);
    });
    return read && fields.require(reader, {0, 1, 2});
}

bool read_files(JsonReader& reader, std::vector<FileHeader>& out) {
    if (!reader.begin_array("a sequence of files")) return false;
    while (reader.next_element()) {
        FileHeader header;
        if (!read_file_header(reader, header)) return false;
        out.push_back(std::move(header));
    }
    return reader.ok();
}

// Gives each file one stream per direction: file 0 uses photo-file-0 for data and photo-ack-0 for
// the reply. Both peers build these names on their own, so the format is part of the protocol.
std::string stream_name(std::string_view kind, std::size_t n) { return fmt::format("photo-{}-{}", kind, n); }

// Seals one frame of a stream and sends it.
std::expected<void, TransferError> send_frame(Channel& channel, const StreamCrypto& stream, std::uint64_t counter,
                                              std::span<const std::uint8_t> plaintext) {
    // The counter is the frame's position in its stream: 0 for a manifest, file header or ack, and
    // 1 upwards for file chunks. No caller here repeats a value within a stream.
    auto sealed = stream.seal(counter, plaintext);
    if (!sealed) return refuse(TransferError::crypto(sealed.error()));
    if (auto sent = channel.send(*sealed); !sent) return refuse(TransferError::transport(sent.error()));
    return {};
}

// Receives one frame and opens it with the stream's context.
std::expected<std::vector<std::uint8_t>, TransferError> receive_frame(Channel& channel, const StreamCrypto& stream,
                                                                      std::chrono::milliseconds timeout) {
    auto frame = channel.receive(timeout);
    if (!frame) return refuse(TransferError::transport(frame.error()));
    auto plain = stream.open(*frame);
    if (!plain) return refuse(TransferError::crypto(plain.error()));
    return std::move(*plain);
}

std::expected<StreamCrypto, TransferError> open_stream(Streams& streams, const std::string& name) {
    auto stream = streams.open(name);
    if (!stream) return refuse(TransferError::crypto(stream.error()));
    return std::move(*stream);
}

bool is_no_space(const DriverError& e) {
    const auto* delivery = std::get_if<DeliveryError>(&e.cause);
    return delivery && delivery->kind() == DeliveryError::Kind::Io && delivery->io_error().code == std::errc::no_space_on_device;
}

TransferError no_space(const std::filesystem::path& folder, std::uint64_t needed, const FreeSpace& free_space) {
    // Free space is asked for again at the time of failure, so it can differ from the earlier
    // check. It is 0 when there is no callback or no answer.
    return TransferError::of(Kind::NoSpace, {}, needed, free_space ? free_space(folder).value_or(0) : 0);
}

// write may take fewer bytes than asked: of 10 bytes with 6 written, the next call offers the last
// 4. A result of 0 counts as failure because repeating the call could loop forever.
bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Receives the chunks of one announced file into its staging file.
std::expected<std::pair<std::uint64_t, std::uint64_t>, TransferError> receive_body(
    Channel& channel, const StreamCrypto& stream, int fd, const FileHeader& header, Sha256Hasher& hasher,
    std::chrono::milliseconds timeout) {
    std::uint64_t received = 0, chunks = 0;
    // The announced size ends the loop; there is no end marker. For size 10, chunks of 6 and 4
    // finish with received 10 and chunks 2. Size 0 reads no frame, which matches send_one sending
    // only the header for an empty file.
    while (received < header.size) {
        auto plain = receive_frame(channel, stream, timeout);
        if (!plain) return refuse(plain.error());
        // An empty chunk makes no progress, so a run of them could keep the loop open without end.
        if (plain->empty()) return refuse(TransferError::of(Kind::Truncated, {}, received, header.size));
        received += plain->size();
        // The second test catches a sum that wrapped around. Both come before the hash and the
        // write, so with size 10 and 6 received, a chunk of 5 gives 11 and none of it reaches the
        // disk.
        if (received > header.size || received < plain->size())
            return refuse(TransferError::of(Kind::Overrun, {}, header.size));
        ++chunks;
        hasher.update(*plain);
        if (!write_all(fd, plain->data(), plain->size())) return refuse(TransferError::io(IoError::from_errno(errno)));
    }
    // The data is flushed before publish renames the file, so the final name should not appear
    // ahead of its contents after a crash.
    if (::fsync(fd) != 0) return refuse(TransferError::io(IoError::from_errno(errno)));
    return std::pair{received, chunks};
}

}  // namespace

TransferError TransferError::transport(DriverError e) {
    // The text is taken before e is moved into driver; the other order would read a moved-from
    // error. receive_batch later looks at driver to recognise a full disk.
    TransferError t = of(Kind::Transport, e.display_text());
    t.driver = std::move(e);
    return t;
}

// What first and second mean depends on kind: size and limit for TooLarge, received and total for
// Truncated, the total in first for Overrun, needed and free bytes for NoSpace. Code that builds
// the error must keep that order.
std::string TransferError::display_text() const {
    namespace k = i18n::keys;
    using i18n::Arg;
    const auto said = [](i18n::Key key) { return std::string(i18n::tr(key)); };
    const auto with = [](i18n::Key key, std::initializer_list<i18n::Placeholder> args) {
        return i18n::tr_format(key, args);
    };
    // Byte counts as plain digits, as the log and the peers write them.
    const auto n = [](std::uint64_t v) { return Arg::text(std::to_string(v)); };
    switch (kind) {
        case Kind::ManifestUnreadable: return said(k::the_transfer_manifest_could_not_be_read);
        case Kind::HeaderUnreadable: return said(k::the_header_frame_could_not_be_read);
        case Kind::NothingToSend: return said(k::nothing_to_send_the_file_list_is_empty);
        case Kind::Crypto: return with(k::a_frame_failed_the_authenticity_check_detail, {{"detail", Arg::text(text)}});
        case Kind::Transport: return with(k::transport_detail, {{"detail", Arg::text(text)}});
        case Kind::UnsafeName: return with(k::unsafe_file_name_detail, {{"detail", Arg::text(text)}});
        case Kind::TooLarge: return with(k::the_file_is_over_the_limit_size_limit, {{"size", n(first)}, {"limit", n(second)}});
        case Kind::Truncated: return with(k::received_got_of_total_bytes, {{"got", n(first)}, {"total", n(second)}});
        case Kind::Overrun: return with(k::received_more_than_the_announced_total, {{"total", n(first)}});
        case Kind::DigestMismatch:
            return with(k::sha_256_did_not_match_expected_actual,
                        {{"expected", Arg::text(expected_hex)}, {"actual", Arg::text(actual_hex)}});
        case Kind::ChangedSincePrepared: return with(k::the_file_name_changed_after_it_was_prepared, {{"name", Arg::text(text)}});
        case Kind::NotAcknowledged: return with(k::the_device_did_not_acknowledge_the_file, {{"name", Arg::text(text)}});
        case Kind::Io: return with(k::input_output_detail, {{"detail", Arg::text(text)}});
        case Kind::Cancelled: return said(k::the_transfer_was_cancelled);
        case Kind::NoFreeName: return with(k::no_free_name_is_left_in_the_receive_folder, {{"name", Arg::text(text)}});
        case Kind::NoSpace:
            return with(k::not_enough_space_in_the_receive_folder, {{"need", n(first)}, {"free", n(second)}});
    }
    return {};
}

std::string to_json(const FileHeader& h) {
    std::string out = "{\"name\":";
    kavelon_domain::append_json_string(out, h.name);
    out += ",\"size\":";
    kavelon_domain::append_json_uint(out, h.size);
    out += ",\"sha256\":";
    kavelon_domain::append_json_string(out, h.sha256);
    out += "}";
    return out;
}

std::string to_json(const BatchHeader& batch) {
    std::string out = "{\"files\":[";
    for (std::size_t i = 0; i < batch.files.size(); ++i) {
        if (i) out += ",";
        out += to_json(batch.files[i]);
    }
    return out + "]}";
}

std::optional<FileHeader> file_header_from_json(std::string_view text) {
    JsonReader reader(text);
    FileHeader header;
    if (!read_file_header(reader, header) || !reader.finish()) return std::nullopt;
    return header;
}

std::optional<BatchHeader> batch_header_from_json(std::string_view text) {
    JsonReader reader(text);
    BatchHeader batch;
    bool read = false;
    // The array shape holds one element, the list of files, so a batch looks like [[...]]. A
    // second element is refused, and ok() makes sure next_element stopped at the bracket and not
    // on an error.
    if (reader.peek() == JsonKind::Array) {
        read = reader.begin_array("a batch") && reader.next_element() && read_files(reader, batch.files) &&
               !reader.next_element() && reader.ok();
    } else {
        static constexpr std::array<std::string_view, 1> names = {"files"};
        FieldSet fields(names);
        read = kavelon_base::read_object(reader, "a batch", fields, [&](std::size_t) { return read_files(reader, batch.files); }) &&
               fields.require(reader, {0});
    }
    if (!read || !reader.finish()) return std::nullopt;
    return batch;
}

FreeSpace statvfs_free_space() {
    return [](const std::filesystem::path& folder) -> std::optional<std::uint64_t> {
        struct statvfs info{};
        // f_bavail counts the blocks open to ordinary users in units of f_frsize. The cast comes
        // first so that the product is computed in 64 bits.
        if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    };
}

// Turns a peer's name into one path component or refuses it. A slash would lead into a subfolder.
// Leading dots, spaces and tabs are cut, so .profile becomes profile, while a name made only of
// these has nothing left and is refused.
std::optional<std::string> safe_file_name(std::string_view name) {
    auto safe = safe_entry_name(name);
    if (!safe || safe->find('/') != std::string::npos) return std::nullopt;
    // A peer must not be able to add hidden files (shell start-up files).
    const auto first = safe->find_first_not_of(". \t");
    if (first == std::string::npos) return std::nullopt;
    return safe->substr(first);
}

std::string numbered_name(std::string_view name, std::uint64_t n) {
    const auto dot = name.rfind('.');
    // The number goes before the last extension: a.tar.gz with 2 gives a.tar (2).gz. Without a
    // dot, or with its only dot in front, the name gets the number at the end, so README gives
    // README (2).
    if (dot == std::string_view::npos || dot == 0 || name == "..") return fmt::format("{} ({})", name, n);
    return fmt::format("{} ({}).{}", name.substr(0, dot), n, name.substr(dot + 1));
}

std::expected<StagingFile, TransferError> create_staging(const std::filesystem::path& folder, std::string_view) {
    // The staging file lives in the receive folder because publish renames it, and a rename works
    // only within one file system. The caller takes over the descriptor and the path and has to
    // close the descriptor.
    auto temp = kavelon_base::open_temp_in(folder);
    if (!temp) return refuse(TransferError::io(IoError::from(temp.error())));
    return StagingFile{temp->fd, std::move(temp->path)};
}

std::expected<std::filesystem::path, TransferError> publish(const std::filesystem::path& staging,
                                                            const std::filesystem::path& folder, std::string_view safe) {
    // A rename that refuses to replace leaves no moment at which the final
    // name holds anything but the whole file; the empty reservation is for
    // file systems without it.
    bool no_replace = true;
    // Attempt 1 tries the plain name and later ones add the number, so a.jpg is followed by a
    // (2).jpg and a (3).jpg.
    for (int c = 1; c <= MAX_NAME_ATTEMPTS; ++c) {
        auto target = folder / (c == 1 ? std::string(safe) : numbered_name(safe, static_cast<std::uint64_t>(c)));
        if (no_replace) {
            if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
            if (errno == EEXIST) continue;
            // EINVAL and ENOSYS mean that the flag or the call is not supported, which says
            // nothing about the name. The same target is then tried the other way, and later
            // attempts skip the failing call.
            if (errno != EINVAL && errno != ENOSYS) return refuse(TransferError::io(IoError::from_errno(errno)));
            no_replace = false;
        }
        // O_EXCL makes the open fail if the name exists, so success means that the name was free
        // and is now held by an empty placeholder, which the rename below replaces.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return refuse(TransferError::io(IoError::from_errno(errno)));
        }
        ::close(fd);
        if (::rename(staging.c_str(), target.c_str()) != 0) {
            // errno is saved first because the unlink that removes the placeholder may overwrite
            // it.
            const int err = errno;
            ::unlink(target.c_str());
            return refuse(TransferError::io(IoError::from_errno(err)));
        }
        return target;
    }
    return refuse(TransferError::of(Kind::NoFreeName, std::string(safe)));
}

std::expected<TransferOutcome, TransferError> send_one(Channel& channel, Streams& streams, std::size_t n,
                                                       const OutgoingFile& file, std::size_t chunk,
                                                       const std::atomic<bool>& cancel) {
    const std::string header = to_json(FileHeader{file.name, file.size, file.sha256.to_hex()});
    auto stream = open_stream(streams, stream_name("file", n));
    if (!stream) return refuse(stream.error());
    if (auto sent = send_frame(channel, *stream, 0, bytes_of(header)); !sent) return refuse(sent.error());
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(TransferError::io(IoError::from_errno(errno)));
    std::vector<std::uint8_t> buffer(chunk);
    Sha256Hasher hasher;
    std::uint64_t c = 0, t = 0;
    // The loop runs in a lambda so that each of its returns passes the single close below.
    auto result = [&]() -> std::expected<TransferOutcome, TransferError> {
        for (;;) {
            if (cancel.load()) return refuse(TransferError::of(Kind::Cancelled));
            const ssize_t r = ::read(fd, buffer.data(), buffer.size());
            if (r < 0) {
                if (errno == EINTR) continue;
                return refuse(TransferError::io(IoError::from_errno(errno)));
            }
            if (r == 0) {
                const Sha256Digest digest = std::move(hasher).finish();
                // A file that shrank or was edited since its size and digest were taken is caught
                // here, after its chunks have gone out. The receiver hashes the same bytes, so an
                // edit of equal length fails there too.
                if (t != file.size || !digest.ct_eq(file.sha256))
                    return refuse(TransferError::of(Kind::ChangedSincePrepared, file.name));
                return TransferOutcome{file.name, t, file.sha256, c};
            }
            // Raised before the send, so the first chunk is frame 1 and frame 0 stays with the
            // header. At the end c is the number of chunks.
            ++c;
            t += static_cast<std::uint64_t>(r);
            // A file that grew is stopped before the piece that crosses the announced size is
            // sent; the receiver would refuse it as an Overrun.
            if (t > file.size) return refuse(TransferError::of(Kind::ChangedSincePrepared, file.name));
            const std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(r));
            hasher.update(piece);
            if (auto sent = send_frame(channel, *stream, c, piece); !sent) return refuse(sent.error());
        }
    }();
    ::close(fd);
    return result;
}

std::expected<BatchOutcome, TransferError> send_batch(Channel& channel, Streams& streams,
                                                      const std::vector<OutgoingFile>& files, std::size_t chunk,
                                                      const std::atomic<bool>& cancel, const Progress& progress) {
    if (files.empty()) return refuse(TransferError::of(Kind::NothingToSend));
    if (cancel.load()) return refuse(TransferError::of(Kind::Cancelled));
    // The lower bound matters: with a chunk of 0 the buffer is empty, read returns 0, and send_one
    // would take that for the end of the file.
    chunk = std::clamp<std::size_t>(chunk, 1, MAX_PAYLOAD_BYTES);
    BatchHeader manifest;
    for (const auto& f : files) {
        if (f.size > MAX_FILE_BYTES) return refuse(TransferError::of(Kind::TooLarge, {}, f.size, MAX_FILE_BYTES));
        manifest.files.push_back({f.name, f.size, f.sha256.to_hex()});
    }
    auto stream = open_stream(streams, "photo-manifest");
    if (!stream) return refuse(stream.error());
    if (auto sent = send_frame(channel, *stream, 0, bytes_of(to_json(manifest))); !sent) return refuse(sent.error());
    BatchOutcome outcome;
    for (std::size_t n = 0; n < files.size(); ++n) {
        if (cancel.load()) return refuse(TransferError::of(Kind::Cancelled));
        auto one = send_one(channel, streams, n, files[n], chunk, cancel);
        if (!one) return refuse(one.error());
        auto ack_stream = open_stream(streams, stream_name("ack", n));
        if (!ack_stream) return refuse(ack_stream.error());
        // The receiver replies only after the file has its final name, so "ok" means published and
        // not merely received.
        auto ack = receive_frame(channel, *ack_stream, ACK_TIMEOUT);
        if (!ack) return refuse(ack.error());
        if (text_of(*ack) != "ok") return refuse(TransferError::of(Kind::NotAcknowledged, files[n].name));
        outcome.bytes = outcome.bytes + one->bytes < outcome.bytes ? UINT64_MAX : outcome.bytes + one->bytes;
        outcome.files.push_back(*one);
        if (progress) progress(outcome.files.back());
    }
    return outcome;
}

std::expected<std::pair<TransferOutcome, std::filesystem::path>, TransferError> receive_one(
    Channel& channel, Streams& streams, const std::filesystem::path& folder, const FileHeader& header, std::size_t n,
    std::chrono::milliseconds timeout) {
    if (header.size > MAX_FILE_BYTES) return refuse(TransferError::of(Kind::TooLarge, {}, header.size, MAX_FILE_BYTES));
    const auto safe = safe_file_name(header.name);
    if (!safe) return refuse(TransferError::of(Kind::UnsafeName, header.name));
    auto expected = Sha256Digest::parse_hex(header.sha256);
    if (!expected) return refuse(TransferError::crypto(expected.error()));
    auto stream = open_stream(streams, stream_name("file", n));
    if (!stream) return refuse(stream.error());
    auto head = receive_frame(channel, *stream, timeout);
    if (!head) return refuse(head.error());
    const auto announced = file_header_from_json(text_of(*head));
    if (!announced) return refuse(TransferError::of(Kind::HeaderUnreadable));
    if (announced->size > MAX_FILE_BYTES)
        return refuse(TransferError::of(Kind::TooLarge, {}, announced->size, MAX_FILE_BYTES));
    // The header frame must repeat the manifest's name and size. The digest that decides below is
    // the manifest's.
    if (announced->name != header.name || announced->size != header.size)
        return refuse(TransferError::of(Kind::ManifestUnreadable));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return refuse(TransferError::io(IoError::from(ec)));
    auto staging = create_staging(folder, *safe);
    if (!staging) return refuse(staging.error());
    Sha256Hasher hasher;
    auto body = receive_body(channel, *stream, staging->fd, header, hasher, timeout);
    // The descriptor is closed on success and failure alike, before the file is renamed or
    // removed. A failed close counts as a failure because a write error may show up only there.
    const bool closed = ::close(staging->fd) == 0;
    const Sha256Digest actual = std::move(hasher).finish();
    std::optional<TransferError> failure;
    if (!body) failure = body.error();
    else if (!closed) failure = TransferError::io(IoError::from_errno(errno));
    else if (!actual.ct_eq(*expected)) {
        failure = TransferError::of(Kind::DigestMismatch);
        failure->expected_hex = expected->to_hex();
        failure->actual_hex = actual.to_hex();
    }
    // A file that failed a check above is removed and never reaches publish, so a final name goes
    // only to complete content with the expected digest.
    if (failure) {
        ::unlink(staging->path.c_str());
        return refuse(std::move(*failure));
    }
    auto target = publish(staging->path, folder, *safe);
    if (!target) return refuse(target.error());
    // publish may have added a number, so the outcome carries the name on disk rather than the
    // announced one.
    std::string shown = target->filename().string();
    if (!kavelon_base::is_valid_utf8(shown)) shown = *safe;
    return std::pair{TransferOutcome{shown, body->first, actual, body->second}, *target};
}

std::expected<BatchOutcome, TransferError> receive_batch(Channel& channel, Streams& streams,
                                                         const std::filesystem::path& folder,
                                                         std::chrono::milliseconds timeout, const Progress& progress,
                                                         const FreeSpace& free_space, std::uint64_t already_held) {
    auto manifest_stream = open_stream(streams, "photo-manifest");
    if (!manifest_stream) return refuse(manifest_stream.error());
    auto frame = receive_frame(channel, *manifest_stream, timeout);
    if (!frame) return refuse(frame.error());
    const auto manifest = batch_header_from_json(text_of(*frame));
    if (!manifest) return refuse(TransferError::of(Kind::ManifestUnreadable));
    if (manifest->files.empty()) return refuse(TransferError::of(Kind::NothingToSend));
    std::uint64_t needed = already_held;
    // The sum saturates: once at UINT64_MAX, a further size above 0 wraps and sets it to that
    // value again, so huge announced sizes cannot end up as a small need.
    for (const auto& f : manifest->files) needed = needed + f.size < needed ? UINT64_MAX : needed + f.size;
    std::error_code ec;
    // The folder should exist before its free space is asked for. An error is not acted on here,
    // since receive_one creates the folder again and reports the failure.
    std::filesystem::create_directories(folder, ec);
    if (free_space) {
        if (const auto available = free_space(folder); available && *available < needed)
            return refuse(TransferError::of(Kind::NoSpace, {}, needed, *available));
    }
    BatchOutcome outcome;
    for (std::size_t n = 0; n < manifest->files.size(); ++n) {
        auto one = receive_one(channel, streams, folder, manifest->files[n], n, timeout);
        if (!one) {
            // A full disk can come from a write here, known by the message IoError gives for
            // ENOSPC, or inside a driver error from the channel. Both become NoSpace with the
            // whole batch's need.
            const bool full = (one.error().kind == Kind::Io && one.error().text == IoError::from_errno(ENOSPC).message) ||
                              (one.error().driver && is_no_space(*one.error().driver));
            if (full) return refuse(no_space(folder, needed, free_space));
            return refuse(one.error());
        }
        // Sent once receive_one has published the file. send_batch compares the reply with "ok"
        // exactly and starts the next file only after it.
        auto ack_stream = open_stream(streams, stream_name("ack", n));
        if (!ack_stream) return refuse(ack_stream.error());
        if (auto sent = send_frame(channel, *ack_stream, 0, bytes_of("ok")); !sent) return refuse(sent.error());
        outcome.bytes = outcome.bytes + one->first.bytes < outcome.bytes ? UINT64_MAX : outcome.bytes + one->first.bytes;
        outcome.files.push_back(one->first);
        if (progress) progress(outcome.files.back());
    }
    return outcome;
}

}  // namespace kavelon_delivery
