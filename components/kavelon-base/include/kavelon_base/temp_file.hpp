#pragma once
// A temporary file beside the final one: a short hidden name in the same
// folder, so it fits wherever the final name fits, and made exclusively,
// so it is never somebody else's file. Renamed over the final at the end,
// removed on every other way out.

#include <expected>
#include <filesystem>
#include <system_error>

#include "kavelon_base/new_file.hpp"

namespace kavelon_base {

// A new file ".kavelon-XXXXXXXX.part" (eight random letters and digits) in
// `folder`, opened read-write with O_EXCL, `mode` before the umask. The
// caller closes and removes it.
struct OpenTemp {
    int fd = -1;
    std::filesystem::path path;
};
std::expected<OpenTemp, std::error_code> open_temp_in(const std::filesystem::path& folder, unsigned mode = 0666);

class TempFile {
public:
    // In the folder of `final_path`, which is what `commit` replaces.
    static std::expected<TempFile, std::error_code> beside(const std::filesystem::path& final_path,
                                                           unsigned mode = 0666);
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    // Closes and removes the file unless it was committed or released.
    ~TempFile();

    NewFile& file() { return file_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Closes, then renames over the final file, replacing what is there.
    std::expected<void, std::error_code> commit();
    // The caller has put the file in place itself (a rename that refuses to
    // replace); nothing is left to remove.
    void release() { owned_ = false; }

private:
    TempFile(NewFile file, std::filesystem::path path, std::filesystem::path final_path)
        : file_(std::move(file)), path_(std::move(path)), final_(std::move(final_path)) {}

    NewFile file_;
    std::filesystem::path path_;
    std::filesystem::path final_;
    bool owned_ = true;
};

}  // namespace kavelon_base
