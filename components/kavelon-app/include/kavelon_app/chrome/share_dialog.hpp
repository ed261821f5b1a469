#pragma once
// State of the public link window: the typed or pasted link and why it was
// refused.

#include <optional>
#include <string>

#include "kavelon_domain/share_link.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_app {

struct ShareDialog {
    bool open = false;
    std::string text;
    std::optional<i18n::Message> error;

    // Opens the window with this text and error, dropping the earlier ones.
    void show(std::string link_text, std::optional<i18n::Message> why) {
        open = true;
        text = std::move(link_text);
        error = std::move(why);
    }

    // The link the text names, clearing the error; nothing, with the
    // reason in `error`, for a refused text or a single file.
    std::optional<kavelon_domain::ShareLink> parse();
};

}  // namespace kavelon_app
