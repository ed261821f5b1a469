#pragma once
// The name a staged file takes inside a private staging folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelon_export {

// "{index}-{last component of name}", read as a path ("." pieces name
// nothing); "photo" for a name with no ordinary last component. Never a
// path outside the folder it is joined to.
[[nodiscard]] std::string staging_file_name(std::uint64_t index, std::string_view name);

}  // namespace kavelon_export
