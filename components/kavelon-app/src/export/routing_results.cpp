/*
 * Turns the report of a finished copy or ISO job into toasts, a status line and a flag that tells
 * whether anything was exported. Both functions only build a value; the caller shows it and
 * updates the exported frames. Toasts can stand side by side, while the single status line takes
 * the most pressing message.
 */
#include "kavelon_app/export/routing_results.hpp"

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_ui::ToastKind;

}  // namespace

ExportOutcome routing_copy_outcome(const kavelon_export::RoutingCopyReport& report,
                                   const std::optional<std::string>& active) {
    ExportOutcome out;
    // Files that were already there don't count. With 3 copied, 2 linked and 1 edited the total is
    // 6, and each kind also gets its own toast; with 5 existing alone the total is 0 and nothing
    // counts as exported.
    const std::size_t total = report.copied + report.linked + report.edited;
    out.exported = total > 0;
    // The folder the job reports goes before the active one, which may have changed since the
    // start.
    const std::optional<std::string> place =
        report.folder ? std::optional(kavelon_domain::source::display_path(*report.folder)) : active;
    // Used only where a place is known, so the empty fallback is never shown.
    const auto to_place = [&](std::size_t count) {
        return i18n::Message(keys::copied_arg0_files_to_arg1,
                               {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(count))},
                                {"arg1", i18n::Arg::text(place.value_or(""))}});
    };
    // Green with the place to open, amber without one.
    const auto placed = [&](i18n::Message text, ToastKind with_place) {
        if (place) {
            out.toasts.push_back({std::move(text), with_place, place});
        } else {
            out.toasts.push_back({std::move(text), ToastKind::Warning, std::nullopt});
        }
    };
    if (report.copied > 0) {
        placed(place ? to_place(report.copied) : count_message(keys::copied_arg0_files, report.copied), ToastKind::Success);
    }
    if (report.existing > 0) placed(count_message(keys::already_copied_arg0_files_the_second_copy, report.existing), ToastKind::Error);
    if (report.edited > 0) placed(count_message(keys::exported_edited_copies_arg0, report.edited), ToastKind::Success);
    if (report.linked > 0) placed(count_message(keys::created_arg0_links, report.linked), ToastKind::Success);
    const auto total_arg = i18n::Arg::integer(static_cast<std::int64_t>(total));
    // Errors go before files outside the source, and those before the plain count. With no errors,
    // nothing outside and no place, the status stays unset.
    if (!report.errors.empty()) {
        out.status = i18n::Message(
            keys::copied_arg0_files_with_arg1_errors,
            {{"arg0", total_arg}, {"arg1", i18n::Arg::integer(static_cast<std::int64_t>(report.errors.size()))}});
    } else if (report.outside > 0) {
        out.status = i18n::Message(
            keys::copied_arg0_files_skipped_outside_the_source,
            {{"arg0", total_arg}, {"arg1", i18n::Arg::integer(static_cast<std::int64_t>(report.outside))}});
    } else if (place) {
        out.status = to_place(total);
    }
    return out;
}

ExportOutcome disc_images_outcome(const kavelon_export::IsoExportReport& report,
                                  const std::optional<std::string>& active) {
    ExportOutcome out;
    out.exported = !report.images.empty();
    if (!report.images.empty()) {
        i18n::Message text(
            keys::images_written_arg0_files_arg1,
            {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(report.images.size()))},
             {"arg1", i18n::Arg::integer(static_cast<std::int64_t>(report.files))}});
        // The line gives the result too, or it keeps saying the images are being written.
        out.status = text;
        // The toast's action is the active folder; without one it turns into a warning with
        // nothing to open.
        out.toasts.push_back({std::move(text), active ? ToastKind::Success : ToastKind::Warning, active});
    }
    // From here on a later message replaces an earlier one: skipped files take over from the
    // written images, and errors from both.
    if (!report.skipped.empty()) out.status = count_message(keys::skipped_does_not_fit_a_volume_arg0, report.skipped.size());
    if (!report.errors.empty()) {
        std::string joined;
        for (const auto& error : report.errors) {
            if (!joined.empty()) joined += "; ";
            joined += error;
        }
        out.status = i18n::Message::verbatim(std::move(joined));
    } else if (report.images.empty() && !report.cancelled) {
        // A cancelled job without images isn't reported as a failure.
        out.status = i18n::Message(keys::no_image_could_be_written);
    }
    return out;
}

}  // namespace kavelon_app
