#pragma once
// Disc images in ISO 9660 form (level 2 names) with a Joliet tree beside
// it, written in one pass without seeking: the whole layout is computed
// before the first byte.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_export/byte_sink.hpp"

namespace kavelon_export::iso {

inline constexpr std::uint32_t SECTOR = 2048;
// Parent numbers in the path table are 16 bits.
inline constexpr std::size_t MAX_DIRECTORIES = 65535;

struct IsoFile {
    std::vector<std::string> path;  // folders from the image root
    std::string name;
    std::uint64_t size = 0;  // exactly what the source will produce
};

struct IsoImage {
    std::string volume_id;
    std::vector<IsoFile> files;  // image order
};

// Where file i's bytes live, and the job's cancel flag and file counter.
struct FileSource {
    std::function<std::filesystem::path(std::size_t index)> path_of;
    const std::atomic<bool>* cancel = nullptr;
    std::size_t* copied = nullptr;  // one more per file copied
};

using Date = std::array<std::uint8_t, 7>;

struct Node {
    std::string name;                  // empty for the root
    std::vector<std::size_t> children;  // first-seen order
    std::vector<std::size_t> files;     // image order
    std::size_t parent = 0;             // the root is its own parent
};

struct FileEntry {
    std::string name;
    std::uint64_t size = 0;
};

struct Ident {
    std::string bytes;    // as recorded
    std::u16string units;  // compared and sorted by these
};

struct DirPlan {
    Ident ident;
    std::vector<std::size_t> children;  // sorted by identifier
    std::vector<std::pair<std::size_t, Ident>> files;
    std::size_t parent = 0;
    std::uint32_t number = 0;  // 1-based path-table position
    std::uint32_t extent = 0;
    std::uint32_t size = 0;  // whole sectors
    std::uint16_t parent_number = 1;
};

struct TreePlan {
    std::vector<DirPlan> dirs;       // by node index
    std::vector<std::size_t> order;  // path-table order
};

// d-characters: a-z upper-cased; A-Z, 0-9 and "_" kept; "." kept when
// asked; anything else, one "_" per character.
[[nodiscard]] std::string primary_chars(std::string_view text, bool keep_dots);
// One name's identifier with collision number `n` (0: no suffix).
[[nodiscard]] Ident primary_ident(std::string_view name, std::uint32_t n, bool directory);
[[nodiscard]] Ident joliet_ident(std::string_view name, std::uint32_t n);

[[nodiscard]] std::vector<Node> build_nodes(const IsoImage& image);
[[nodiscard]] TreePlan plan_tree(const std::vector<Node>& nodes, const std::vector<FileEntry>& files, bool joliet);
void measure(TreePlan& tree, const std::vector<FileEntry>& files);
[[nodiscard]] std::vector<std::uint8_t> dir_record(std::uint32_t extent, std::uint32_t size, std::uint8_t flags,
                                                   std::span<const std::uint8_t> identifier, const Date& date);
[[nodiscard]] std::vector<std::uint8_t> render_dir(const DirPlan& dir, const TreePlan& tree,
                                                   const std::vector<FileEntry>& files,
                                                   std::span<const std::uint32_t> extents, const Date& date);
// Exact records, not padded.
[[nodiscard]] std::vector<std::uint8_t> path_table(const TreePlan& tree, bool big_endian);
[[nodiscard]] Date now_datetime();

// Everything placed before writing.
struct Layout {
    std::vector<FileEntry> files;
    TreePlan primary;
    TreePlan joliet;
    std::uint32_t primary_table_bytes = 0;
    std::uint32_t joliet_table_bytes = 0;
    std::uint32_t primary_l = 0, primary_m = 0, joliet_l = 0, joliet_m = 0;  // sectors
    std::vector<std::uint32_t> extents;  // per file
    std::uint32_t total_sectors = 0;
};

// Refuses a file of 4 GiB or more and more than MAX_DIRECTORIES folders.
std::expected<Layout, std::string> plan_layout(const IsoImage& image);
[[nodiscard]] std::array<std::uint8_t, SECTOR> volume_descriptor(bool joliet, const Layout& layout,
                                                                 std::string_view volume_id, const Date& root_date);
// The image's exact size in bytes, as `write_iso` would write it.
std::expected<std::uint64_t, std::string> image_size(const IsoImage& image);

// On error what was written stays in the sink; the caller removes it.
std::expected<void, std::string> write_iso(ByteSink& sink, const IsoImage& image, const FileSource& source);

}  // namespace kavelon_export::iso
