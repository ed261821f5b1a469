#pragma once
// The application's one status text as the operations here see it.

#include <string>

namespace kavelon_tags {

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Replaces the shown text. UI thread only.
    virtual void set_status(std::string text) = 0;
};

}  // namespace kavelon_tags
