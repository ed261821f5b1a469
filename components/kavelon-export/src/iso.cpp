/*
 * Writes an ISO 9660 image with a second, Joliet folder tree over the same file data, from front
 * to back, so the sink never has to seek. `plan_layout` turns the paths into folder nodes, names
 * and measures both trees, and gives each table, folder and file its first sector; `write_iso`
 * then emits the parts in that same order. Positions are written before the data they point to, so
 * a change to the order or size of a part must be made in both. File lengths are checked while
 * copying, the total at the end.
 */
#include "kavelon_export/iso.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "kavelon_base/file_reader.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_export::iso {

namespace {

constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
// Sectors 0 to 15 are the blank system area, and 16 to 18 hold the primary, Joliet and terminating
// descriptors.
constexpr std::uint32_t FIRST_TABLE_SECTOR = 19;

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}
void put_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
// ISO 9660 stores many numbers twice, little-endian and then big-endian: 1 becomes 01 00 00 00 00
// 00 00 01.
void put_both32(std::uint8_t* p, std::uint32_t v) {
    put_le32(p, v);
    put_be32(p + 4, v);
}
void put_both16(std::uint8_t* p, std::uint16_t v) {
    put_le16(p, v);
    put_be16(p + 2, v);
}

// Rounds up: with 2048-byte sectors, 2049 bytes take 2 and 0 bytes take none. A larger result
// stops at the 32-bit maximum.
std::uint32_t sectors_of(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes + SECTOR - 1) / SECTOR, U32_MAX));
}

std::uint32_t capped(std::uint64_t value) { return static_cast<std::uint32_t>(std::min(value, U32_MAX)); }

// The one-byte identifiers ISO 9660 gives a folder's record of itself and of its parent, in place
// of "." and "..".
const std::uint8_t ROOT_ID[] = {0};
const std::uint8_t PARENT_ID[] = {1};

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Mirrors the entries of `path_table` without building them: 8 fixed bytes, the identifier, and a
// zero after an odd length. A tree of only the root gives 8 + 1 + 1 = 10.
std::uint32_t table_bytes(const TreePlan& tree) {
    std::uint64_t total = 0;
    for (std::size_t node : tree.order) {
        const std::size_t n = node == 0 ? 1 : tree.dirs[node].ident.bytes.size();
        total += 8 + n + (n & 1);
    }
    return capped(total);
}

// Places the next record, moving it to a fresh sector when it would cross.
void add_record(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& record) {
    const std::size_t in_sector = out.size() % SECTOR;
    // A record may not span two sectors. With 2030 bytes used of 2048, a 34-byte record would end
    // at 2064, so 18 zeros are added and it starts the next sector.
    if (in_sector + record.size() > SECTOR) out.resize(out.size() + (SECTOR - in_sector), 0);
    out.insert(out.end(), record.begin(), record.end());
}

void pad_to_sector(std::vector<std::uint8_t>& out) {
    // Empty content still takes one whole sector, while a length already on a boundary is left as
    // it is.
    if (out.size() % SECTOR != 0 || out.empty()) out.resize((out.size() / SECTOR + 1) * SECTOR, 0);
}

// Copies exactly `size` bytes when the file still has them; gives the
// number the file really produced.
std::expected<std::uint64_t, std::string> copy_file(ByteSink& sink, const std::filesystem::path& path,
                                                    std::uint64_t size, std::vector<std::uint8_t>& buffer) {
    auto in = kavelon_base::ReadFile::open(path);
    if (!in) return std::unexpected(in.error().message());
    std::uint64_t produced = 0;
    for (;;) {
        const auto n = in->read_up_to(buffer.data(), buffer.size());
        if (!n) return std::unexpected(n.error().message());
        if (*n == 0) return produced;
        const std::uint64_t got = *n;
        // Reading goes on past `size` without writing, so a file that has grown is counted in full
        // and the caller sees the difference. The sink never gets more than the planned bytes.
        if (produced < size) {
            const std::size_t keep = static_cast<std::size_t>(std::min(got, size - produced));
            if (auto written = sink.write({buffer.data(), keep}); !written) return std::unexpected(written.error());
        }
        produced += got;
    }
}

}  // namespace

// Builds the folder tree from the paths, with the root as node 0 and its own parent. Paths {a, b}
// and {a} give nodes 0, 1 for "a" and 2 for "b", with file 0 in node 2 and file 1 in node 1.
// Folders exist only where a file needs them.
std::vector<Node> build_nodes(const IsoImage& image) {
    std::vector<Node> nodes(1);
    std::vector<std::unordered_map<std::string_view, std::size_t>> lookup(1);
    for (std::size_t f = 0; f < image.files.size(); ++f) {
        std::size_t at = 0;
        for (const std::string& component : image.files[f].path) {
            const auto found = lookup[at].find(component);
            if (found != lookup[at].end()) {
                at = found->second;
                continue;
            }
            const std::size_t child = nodes.size();
            nodes.push_back({component, {}, {}, at});
            lookup.emplace_back();
            nodes[at].children.push_back(child);
            // The key views the string inside `image`, not the copy in `nodes`, which can move
            // when that vector grows.
            lookup[at].emplace(component, child);
            at = child;
        }
        nodes[at].files.push_back(f);
    }
    return nodes;
}

// Gives each folder and file its identifier in one of the two trees, sorts each folder by it and
// numbers the folders. Extents and sizes are left to `measure` and `plan_layout`.
TreePlan plan_tree(const std::vector<Node>& nodes, const std::vector<FileEntry>& files, bool joliet) {
    TreePlan tree;
    tree.dirs.resize(nodes.size());
    tree.dirs[0].ident = {std::string(1, '\0'), std::u16string(1, u'\0')};
    const auto by_units = [&](std::size_t a, std::size_t b) { return tree.dirs[a].ident.units < tree.dirs[b].ident.units; };
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        DirPlan& dir = tree.dirs[k];
        dir.parent = nodes[k].parent;
        // One set for folders and files together, since both are entries of the same folder and
        // must differ there.
        std::unordered_set<std::u16string> used;
        // Per name, the first collision number not yet known to be taken:
        // a name seen again resumes there instead of counting from 0.
        std::unordered_map<std::string_view, std::uint32_t> next_dir;
        std::unordered_map<std::string_view, std::uint32_t> next_file;
        const auto assign = [&](std::string_view name, bool directory) {
            std::uint32_t& start = (directory ? next_dir : next_file)[name];
            for (std::uint32_t n = start;; ++n) {
                Ident id = joliet ? joliet_ident(name, n) : primary_ident(name, n, directory);
                if (used.insert(id.units).second) {
                    start = n + 1;
                    return id;
                }
            }
        };
        // Folders are named before files, so where both would come out the same the folder keeps
        // the identifier and the file moves to the next number. Sorting has to wait until these
        // are set.
        for (std::size_t child : nodes[k].children) tree.dirs[child].ident = assign(nodes[child].name, true);
        for (std::size_t f : nodes[k].files) dir.files.emplace_back(f, assign(files[f].name, false));
        dir.children = nodes[k].children;
        std::ranges::sort(dir.children, by_units);
        std::ranges::sort(dir.files, {}, [](const auto& entry) -> const std::u16string& { return entry.second.units; });
    }
    tree.order.push_back(0);
    // Breadth first: the list grows while it is walked, so it is read by index. This gives the
    // order a path table needs, level by level and, within a level, grouped by parent.
    for (std::size_t i = 0; i < tree.order.size(); ++i) {
        for (std::size_t child : tree.dirs[tree.order[i]].children) tree.order.push_back(child);
    }
    for (std::size_t i = 0; i < tree.order.size(); ++i) tree.dirs[tree.order[i]].number = capped(i + 1);
    for (std::size_t node : tree.order) {
        // Read in a separate pass, once the folders have their numbers. The root is its own
        // parent, number 1.
        const std::uint32_t parent = node == 0 ? 1 : tree.dirs[tree.dirs[node].parent].number;
        tree.dirs[node].parent_number = parent > 0xFFFF ? 1 : static_cast<std::uint16_t>(parent);
    }
    return tree;
}

std::vector<std::uint8_t> dir_record(std::uint32_t extent, std::uint32_t size, std::uint8_t flags,
                                     std::span<const std::uint8_t> identifier, const Date& date) {
    const std::size_t n = std::min<std::size_t>(identifier.size(), 255);
    // 33 fixed bytes plus the identifier, rounded up to an even length: a 1-byte identifier gives
    // 34, a 12-byte one gives 45 and then 46. The length must fit the single byte at the front.
    std::size_t length = 33 + n;
    if (length % 2 != 0) ++length;
    length = std::min<std::size_t>(length, 255);
    std::vector<std::uint8_t> record(length, 0);
    record[0] = static_cast<std::uint8_t>(length);
    put_both32(&record[2], extent);
    put_both32(&record[10], size);
    std::copy(date.begin(), date.end(), record.begin() + 18);
    record[25] = flags;
    put_both16(&record[28], 1);
    record[32] = static_cast<std::uint8_t>(n);
    std::copy_n(identifier.begin(), std::min(n, length - 33), record.begin() + 33);
    return record;
}

std::vector<std::uint8_t> render_dir(const DirPlan& dir, const TreePlan& tree, const std::vector<FileEntry>& files,
                                     std::span<const std::uint32_t> extents, const Date& date) {
    std::vector<std::uint8_t> out;
    const DirPlan& parent = tree.dirs[dir.parent];
    // The folder itself and its parent come first, ahead of the sorted entries. For the root both
    // records point to the root, because its parent is node 0. Flag 2 marks a folder.
    add_record(out, dir_record(dir.extent, dir.size, 2, ROOT_ID, date));
    add_record(out, dir_record(parent.extent, parent.size, 2, PARENT_ID, date));
    for (std::size_t child : dir.children) {
        const DirPlan& c = tree.dirs[child];
        add_record(out, dir_record(c.extent, c.size, 2, bytes_of(c.ident.bytes), date));
    }
    for (const auto& [f, ident] : dir.files) {
        // `measure` passes no extents, as they are not known yet; 0 stands in and leaves the
        // record's length unchanged.
        const std::uint32_t extent = f < extents.size() ? extents[f] : 0;
        add_record(out, dir_record(extent, capped(files[f].size), 0, bytes_of(ident.bytes), date));
    }
    pad_to_sector(out);
    return out;
}

// Finds each folder's size by rendering it with blank positions and date. Those fields have a
// fixed width, so the later real rendering has the same length.
void measure(TreePlan& tree, const std::vector<FileEntry>& files) {
    for (DirPlan& dir : tree.dirs) dir.size = capped(render_dir(dir, tree, files, {}, Date{}).size());
}

std::vector<std::uint8_t> path_table(const TreePlan& tree, bool big_endian) {
    std::vector<std::uint8_t> out;
    for (std::size_t node : tree.order) {
        const DirPlan& dir = tree.dirs[node];
        // The root's identifier here is a single zero byte. Both branches yield a temporary
        // string, which the reference keeps alive for the loop body.
        const std::string& id = node == 0 ? std::string(1, '\0') : dir.ident.bytes;
        const std::size_t n = std::min<std::size_t>(id.size(), 255);
        std::uint8_t head[8] = {static_cast<std::uint8_t>(n), 0};
        if (big_endian) {
            put_be32(head + 2, dir.extent);
            put_be16(head + 6, dir.parent_number);
        } else {
            put_le32(head + 2, dir.extent);
            put_le16(head + 6, dir.parent_number);
        }
        out.insert(out.end(), head, head + 8);
        out.insert(out.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(n));
        if (n % 2 != 0) out.push_back(0);
    }
    return out;
}

Date now_datetime() {
    const std::time_t now = std::time(nullptr);
    std::tm civil{};
    // A clock before 1970 is taken as 1970. The year is stored in one byte counted from 1900,
    // which reaches 2155, and the last byte is the offset from UTC, 0 here.
    const std::time_t since = now < 0 ? 0 : now;
    gmtime_r(&since, &civil);
    const int year = civil.tm_year + 1900;
    return {static_cast<std::uint8_t>(year >= 1900 && year <= 2155 ? year - 1900 : 0),
            static_cast<std::uint8_t>(civil.tm_mon + 1),
            static_cast<std::uint8_t>(civil.tm_mday),
            static_cast<std::uint8_t>(civil.tm_hour),
            static_cast<std::uint8_t>(civil.tm_min),
            static_cast<std::uint8_t>(civil.tm_sec),
            0};
}

std::expected<Layout, std::string> plan_layout(const IsoImage& image) {
    Layout layout;
    layout.files.reserve(image.files.size());
    for (std::size_t i = 0; i < image.files.size(); ++i) {
        // Checked before any size is capped to 32 bits, so an oversized file is refused instead of
        // being recorded with a shorter length.
        if (image.files[i].size > U32_MAX) {
            return std::unexpected(fmt::format("iso: file {} is larger than ISO 9660 can address", i));
        }
        layout.files.push_back({image.files[i].name, image.files[i].size});
    }
    const std::vector<Node> nodes = build_nodes(image);
    if (nodes.size() > MAX_DIRECTORIES) {
        return std::unexpected(fmt::format("iso: {} folders, more than the {} ISO 9660 can number", nodes.size(),
                                           MAX_DIRECTORIES));
    }
    layout.primary = plan_tree(nodes, layout.files, false);
    layout.joliet = plan_tree(nodes, layout.files, true);
    // Sizes must be known before any position is given: each extent depends on the length of
    // everything before it.
    measure(layout.primary, layout.files);
    measure(layout.joliet, layout.files);
    layout.primary_table_bytes = table_bytes(layout.primary);
    layout.joliet_table_bytes = table_bytes(layout.joliet);
    const std::uint64_t pp = sectors_of(layout.primary_table_bytes);
    const std::uint64_t pj = sectors_of(layout.joliet_table_bytes);
    layout.primary_l = FIRST_TABLE_SECTOR;
    layout.primary_m = capped(FIRST_TABLE_SECTOR + pp);
    layout.joliet_l = capped(FIRST_TABLE_SECTOR + 2 * pp);
    layout.joliet_m = capped(FIRST_TABLE_SECTOR + 2 * pp + pj);
    // With one 3000-byte file in the root, each table takes a sector: 19 and 20 primary, 21 and 22
    // Joliet. The root folders take 23 and 24, the file 25 and 26, and the total is 27.
    std::uint64_t next = FIRST_TABLE_SECTOR + 2 * pp + 2 * pj;
    for (TreePlan* tree : {&layout.primary, &layout.joliet}) {
        for (std::size_t node : tree->order) {
            tree->dirs[node].extent = capped(next);
            // Exact, because `render_dir` pads each folder to whole sectors.
            next += tree->dirs[node].size / SECTOR;
        }
    }
    layout.extents.reserve(layout.files.size());
    for (const FileEntry& file : layout.files) {
        // An empty file takes no sector, so its extent is also that of whatever follows. Both
        // trees point to these same extents, so the data is stored once.
        layout.extents.push_back(capped(next));
        next += sectors_of(file.size);
    }
    layout.total_sectors = capped(next);
    return layout;
}

std::array<std::uint8_t, SECTOR> volume_descriptor(bool joliet, const Layout& layout, std::string_view volume_id,
                                                   const Date& root_date) {
    std::array<std::uint8_t, SECTOR> d{};
    d[0] = joliet ? 2 : 1;
    std::copy_n("CD001", 5, d.begin() + 1);
    d[6] = 1;
    std::fill_n(d.begin() + 8, 32, ' ');
    if (joliet) {
        const Ident id = joliet_ident(volume_id, 0);
        // Whole characters only, at most 16 code units.
        std::size_t units = 0;
        // The field holds 32 bytes, two per unit. After 15 single units a surrogate pair would
        // make 17, so it is left out whole and 30 bytes are copied.
        for (std::size_t i = 0; i < id.units.size() && units < 16;) {
            const bool pair = id.units[i] >= 0xD800 && id.units[i] < 0xDC00;
            const std::size_t take = pair ? 2 : 1;
            if (units + take > 16) break;
            units += take;
            i += take;
        }
        std::copy_n(id.bytes.begin(), units * 2, d.begin() + 40);
        // The escape sequence by which readers recognise this descriptor as Joliet, with UCS-2
        // names at level 3.
        std::copy_n("%/E", 3, d.begin() + 88);
    } else {
        std::string id = primary_chars(volume_id, false);
        id.resize(std::min<std::size_t>(id.size(), 32));
        std::fill_n(d.begin() + 40, 32, ' ');
        std::copy(id.begin(), id.end(), d.begin() + 40);
    }
    const TreePlan& tree = joliet ? layout.joliet : layout.primary;
    put_both32(&d[80], layout.total_sectors);
    put_both16(&d[120], 1);
    put_both16(&d[124], 1);
    put_both16(&d[128], static_cast<std::uint16_t>(SECTOR));
    put_both32(&d[132], joliet ? layout.joliet_table_bytes : layout.primary_table_bytes);
    // Unlike the fields above, these are stored in one byte order each: the little-endian table's
    // sector in little-endian, the big-endian table's in big-endian.
    put_le32(&d[140], joliet ? layout.joliet_l : layout.primary_l);
    put_be32(&d[148], joliet ? layout.joliet_m : layout.primary_m);
    const auto root = dir_record(tree.dirs[0].extent, tree.dirs[0].size, 2, ROOT_ID, root_date);
    // The root's record has a 1-byte identifier and so 34 bytes, which fill offsets 156 to 189
    // exactly.
    std::copy(root.begin(), root.end(), d.begin() + 156);
    d[881] = 1;
    return d;
}

// Needs only names and sizes and opens no file. The result is the length `write_iso` checks its
// output against.
std::expected<std::uint64_t, std::string> image_size(const IsoImage& image) {
    auto layout = plan_layout(image);
    if (!layout) return std::unexpected(layout.error());
    // Widened before multiplying, as 32 bits would overflow at 4 GiB.
    return std::uint64_t{layout->total_sectors} * SECTOR;
}

// Stops at the first error, leaving what was already written in the sink; discarding an incomplete
// image is up to the caller. The sink is not flushed here either.
std::expected<void, std::string> write_iso(ByteSink& sink, const IsoImage& image, const FileSource& source) {
    auto planned = plan_layout(image);
    if (!planned) return std::unexpected(planned.error());
    const Layout& layout = *planned;
    // Taken once, so the descriptors and folder records carry the same time.
    const Date date = now_datetime();
    Counted out(sink);
    const auto put = [&](std::span<const std::uint8_t> bytes) { return out.write(bytes); };
    const auto padded_table = [](const TreePlan& tree, bool big_endian) {
        std::vector<std::uint8_t> table = path_table(tree, big_endian);
        pad_to_sector(table);
        return table;
    };
    const std::vector<std::uint8_t> zeros(16 * SECTOR, 0);
    std::array<std::uint8_t, SECTOR> terminator{};
    terminator[0] = 255;
    std::copy_n("CD001", 5, terminator.begin() + 1);
    terminator[6] = 1;
    const auto primary = volume_descriptor(false, layout, image.volume_id, date);
    const auto joliet = volume_descriptor(true, layout, image.volume_id, date);
    const auto tables = {padded_table(layout.primary, false), padded_table(layout.primary, true),
                         padded_table(layout.joliet, false), padded_table(layout.joliet, true)};
    for (std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(zeros), std::span<const std::uint8_t>(primary),
                                               std::span<const std::uint8_t>(joliet),
                                               std::span<const std::uint8_t>(terminator)}) {
        if (auto written = put(part); !written) return written;
    }
    for (const auto& table : tables) {
        if (auto written = put(table); !written) return written;
    }
    for (const TreePlan* tree : {&layout.primary, &layout.joliet}) {
        for (std::size_t node : tree->order) {
            if (auto written = put(render_dir(tree->dirs[node], *tree, layout.files, layout.extents, date)); !written) {
                return written;
            }
        }
    }
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (std::size_t i = 0; i < layout.files.size(); ++i) {
        // Read between files only, so a cancel during a large file takes effect after that file.
        if (source.cancel && source.cancel->load()) return std::unexpected(std::string("cancelled"));
        const std::uint64_t size = layout.files[i].size;
        auto produced = copy_file(out, source.path_of(i), size, buffer);
        if (!produced) return std::unexpected(produced.error());
        if (source.copied) ++*source.copied;
        // A file that changed length since the plan would shift or cut the data after it, so the
        // image is given up. It has already been added to `copied` by then.
        if (*produced != size) {
            return std::unexpected(fmt::format("iso: file {} produced {} bytes, expected {}", i, *produced, size));
        }
        // Fills the last sector so that the next file starts at its planned extent: 3000 bytes
        // leave 952 in the second sector, and 1096 zeros follow.
        if (const std::size_t tail = static_cast<std::size_t>(size % SECTOR); tail != 0) {
            if (auto written = put({zeros.data(), SECTOR - tail}); !written) return written;
        }
    }
    const std::uint64_t planned_bytes = std::uint64_t{layout.total_sectors} * SECTOR;
    // Catches a plan and an output that have drifted apart, which would leave the recorded
    // positions pointing to the wrong data.
    if (out.count != planned_bytes) {
        return std::unexpected(fmt::format("iso: wrote {} bytes, planned {}", out.count, planned_bytes));
    }
    return {};
}

}  // namespace kavelon_export::iso
