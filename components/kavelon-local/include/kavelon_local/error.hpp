#pragma once
// The error of the local-files component, with fixed English messages that
// callers place inside their own localised sentences.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace kavelon_local {

struct LocalSourceError {
    enum class Kind : std::uint8_t {
        ReadDirectory,    // "failed to read directory `{path}`: {error}"
        Canonicalize,     // "failed to canonicalize `{path}`: {error}"
        ReadMetadata,     // "failed to read metadata for `{path}`: {error}"
        AlreadyExists,    // "directory already exists: `{path}`"
        InvalidName,      // "invalid directory name: `{name}`"
        CreateDirectory,  // "failed to create directory `{path}`: {error}"
    };

    Kind kind;
    std::filesystem::path path;  // empty for InvalidName
    std::string name;            // the typed name, InvalidName only
    std::error_code error;       // the I/O error where the message shows one
    std::string error_text;      // replaces error.message() when set

    static LocalSourceError io(Kind kind, std::filesystem::path path, std::error_code error) {
        return {kind, std::move(path), {}, error, {}};
    }

    // The I/O error's text as the message shows it.
    std::string io_text() const { return error_text.empty() ? error.message() : error_text; }
    std::string message() const;
};

// Errors of this component's own reads that the system has no code for.
enum class LocalIoError { UnexpectedEof = 1, NotARegularFile = 2 };
const std::error_category& local_io_category();
inline std::error_code make_error_code(LocalIoError e) { return {static_cast<int>(e), local_io_category()}; }

}  // namespace kavelon_local

template <>
struct std::is_error_code_enum<kavelon_local::LocalIoError> : std::true_type {};
