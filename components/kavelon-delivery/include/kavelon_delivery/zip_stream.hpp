#pragma once
// A list of files as one ZIP that leaves the process while it is written,
// and the entry-name rules every archive of the program shares.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/manifest.hpp"
#include "kavelon_delivery/reader.hpp"
#include "kavelon_delivery/zip_writer.hpp"

namespace kavelon_delivery {

struct ZipMember {
    DeliveryId id;
    // Untrusted: from galleries and remote listings.
    std::string name;
    std::optional<std::uint64_t> size;
};

std::vector<ZipMember> members_of(const std::vector<ManifestEntry>& entries);

// A relative name that extracts inside its folder, or UnsafeEntryName.
// This is the only way a name enters an archive.
std::expected<std::string, DeliveryError> safe_entry_name(std::string_view name);

// The names of one archive so far and the folders they make, with where
// each numbering stopped. A name is free when it is neither, and none of
// its folders is a name: every member then extracts.
class UsedNames {
public:
    [[nodiscard]] bool contains(const std::string& name) const { return names_.contains(name); }
    [[nodiscard]] bool is_free(const std::string& name) const;
    // Takes `name` when it is free.
    bool insert(const std::string& name);
    // Takes `name` whether free or not.
    void take(const std::string& name);

private:
    friend std::string dedupe(std::string_view id, std::string name, UsedNames& used);
    std::unordered_set<std::string> names_;
    std::unordered_set<std::string> folders_;
    // Candidates below the number kept here were all taken when last looked
    // at, and names are never given back.
    std::unordered_map<std::string, unsigned> next_number_;
};

// `name` with any folder that is a member's name numbered, then that, or
// the first free "stem (n).ext" for n of 2 to 9999, or "{id}.bin"; the set
// gains the result.
std::string dedupe(std::string_view id, std::string name, UsedNames& used);

std::vector<std::string> plan_names(const std::vector<ZipMember>& members);

// Writes the whole archive into `sink`, copying members in reads of 8192
// bytes; the first failure ends it.
std::expected<void, DeliveryError> write_archive(ByteSink& sink, const std::vector<ZipMember>& members,
                                                 EntryReader& reader, ZipMethod method);

// Returns at once and does no work until pulled: each `next` writes as much
// of the archive as the next block needs, on the caller's thread (the
// blocking pool under the server), so nothing is read ahead of the consumer
// and no thread or hand-off sits between the files and the socket. Every
// write of the ZIP writer is one block; content comes in blocks of up to
// 64 KiB, or, through `next_piece`, content read from an open file comes as
// a piece of that file once its CRC is counted. A failed archive ends with
// one error item carrying the DeliveryError's text; dropping the stream
// closes the member being read.
std::unique_ptr<ByteStream> stream_zip_members(std::vector<ZipMember> members, std::shared_ptr<EntryReader> reader,
                                               ZipMethod method);
std::unique_ptr<ByteStream> stream_zip(std::shared_ptr<const Manifest> manifest, std::shared_ptr<EntryReader> reader,
                                       ZipMethod method);

}  // namespace kavelon_delivery
