/*
 * Turns this library's errors into text: message() words a LocalSourceError by its kind, and
 * local_io_category() does the same for LocalIoError codes carried in a std::error_code.
 */
#include "kavelon_local/error.hpp"

#include <fmt/format.h>

#include "kavelon_domain/photo_source.hpp"

namespace kavelon_local {

std::string LocalSourceError::message() const {
    const std::string shown = kavelon_domain::source::display_path(path);
    switch (kind) {
        case Kind::ReadDirectory: return fmt::format("failed to read directory `{}`: {}", shown, io_text());
        case Kind::Canonicalize: return fmt::format("failed to canonicalize `{}`: {}", shown, io_text());
        case Kind::ReadMetadata: return fmt::format("failed to read metadata for `{}`: {}", shown, io_text());
        case Kind::AlreadyExists: return fmt::format("directory already exists: `{}`", shown);
        // This kind shows the rejected name and not the path, because create_subdirectory leaves
        // the path empty for it.
        case Kind::InvalidName: return fmt::format("invalid directory name: `{}`", name);
        case Kind::CreateDirectory: return fmt::format("failed to create directory `{}`: {}", shown, io_text());
    }
    return {};
}

const std::error_category& local_io_category() {
    struct Category final : std::error_category {
        const char* name() const noexcept override { return "kavelon_local.io"; }
        std::string message(int value) const override {
            switch (static_cast<LocalIoError>(value)) {
                case LocalIoError::UnexpectedEof: return "unexpected end of file";
                case LocalIoError::NotARegularFile: return "not a regular file";
            }
            return "I/O error";
        }
    };
    // Error categories are compared by address, so every caller must get this one object.
    static const Category category;
    return category;
}

}  // namespace kavelon_local
