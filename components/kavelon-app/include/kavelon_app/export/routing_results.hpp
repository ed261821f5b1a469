#pragma once
// What a finished routing copy or disc-image export tells the user: toasts,
// the status line, and whether its frames count as exported. Pure.

#include <optional>
#include <string>
#include <vector>

#include "kavelon_export/iso_export.hpp"
#include "kavelon_export/routing_copy.hpp"
#include "kavelon_ui/toasts.hpp"

namespace kavelon_app {

struct ExportToast {
    i18n::Message text;
    kavelon_ui::ToastKind kind = kavelon_ui::ToastKind::Warning;
    std::optional<std::string> action;  // the folder a click opens
    friend bool operator==(const ExportToast&, const ExportToast&) = default;
};

struct ExportOutcome {
    std::vector<ExportToast> toasts;
    std::optional<i18n::Message> status;  // none: the status line stays
    bool exported = false;              // the pending frames join the exported set
    friend bool operator==(const ExportOutcome&, const ExportOutcome&) = default;
};

// `active` is the active routing folder's text, when there is one.
[[nodiscard]] ExportOutcome routing_copy_outcome(const kavelon_export::RoutingCopyReport& report,
                                                 const std::optional<std::string>& active);
[[nodiscard]] ExportOutcome disc_images_outcome(const kavelon_export::IsoExportReport& report,
                                                const std::optional<std::string>& active);

}  // namespace kavelon_app
