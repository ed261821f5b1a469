#pragma once
// The application's one status text as the operations here see it.

#include "kavelon_i18n/message.hpp"

namespace kavelon_tags {

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Replaces the shown text, which is said anew each frame. UI thread only.
    virtual void set_status(i18n::Message text) = 0;
};

}  // namespace kavelon_tags
