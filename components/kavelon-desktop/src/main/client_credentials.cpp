/*
 * Looks up the OAuth client id and secret, each in an environment variable first and in a text
 * file of a given folder second. Both sources go through the same trimming, so a blank variable
 * counts as unset and the file gets its turn. The id is required and the secret optional.
 * `executable_folder` yields the folder of the running program, for callers that keep the files
 * next to it.
 */
#include "kavelon_desktop/client_credentials.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_desktop {

namespace {

// Client files are a line or two; anything larger is not one.
constexpr std::uintmax_t MAX_FILE_BYTES = 64 * 1024;

// Drops the line feed an editor leaves at the end: "abc\n" gives "abc", while a lone "\n" gives
// nothing.
std::optional<std::string> non_blank(std::string_view text) {
    const std::string_view trimmed = kavelon_base::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::error_code ec;
    // The type is tested before the file is opened, since opening a FIFO could wait for a writer.
    // A file of exactly 65536 bytes is still read.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > MAX_FILE_BYTES || ec) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    std::string bytes = std::move(text).str();
    if (!kavelon_base::is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> read_client_value(const kavelon_app::Environment& env, const char* variable,
                                             const std::optional<std::filesystem::path>& folder, const char* file) {
    std::optional<std::string> from_file;
    if (folder) from_file = read_text_file(*folder / file);
    if (const auto value = env(variable)) {
        if (auto trimmed = non_blank(*value)) return trimmed;
    }
    if (from_file) return non_blank(*from_file);
    return std::nullopt;
}

std::optional<ClientCredentials> read_client_credentials(const kavelon_app::Environment& env,
                                                         const std::optional<std::filesystem::path>& folder) {
    auto id = read_client_value(env, CLIENT_ID_VARIABLE, folder, CLIENT_ID_FILE);
    auto secret = read_client_value(env, CLIENT_SECRET_VARIABLE, folder, CLIENT_SECRET_FILE);
    // A secret found without an id is dropped.
    if (!id) return std::nullopt;
    return ClientCredentials{std::move(*id), std::nullopt}.with_optional_secret(std::move(secret));
}

std::optional<std::filesystem::path> executable_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return std::nullopt;
    return self.parent_path();
}

}  // namespace kavelon_desktop
