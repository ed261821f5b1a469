#pragma once
// Disc images of an export, one per volume, written on a background thread
// through a private staging folder, reported once at the end.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_base/repaint.hpp"
#include "kavelon_export/copy_item.hpp"
#include "kavelon_export/iso.hpp"
#include "kavelon_export/single_report.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_export {

struct IsoExportReport {
    std::vector<std::filesystem::path> images;  // volume order
    std::vector<std::string> skipped;           // names too large for a volume
    std::vector<std::string> errors;
    std::uint64_t files = 0;   // in the images written
    std::uint64_t edited = 0;  // edited copies rendered
    bool cancelled = false;
    friend bool operator==(const IsoExportReport&, const IsoExportReport&) = default;
};

struct IsoExportJob {
    std::vector<RoutingCopyItem> items;  // `dir` is the layout folder
    kavelon_settings::CapacityProfile capacity = kavelon_settings::CapacityProfile::Cd700;
    std::uint32_t custom_mib = 0;
    std::uint8_t reserve = 2;
    std::filesystem::path target;  // the images go here
    std::uint8_t quality = 92;
};

namespace iso_export {

// One gathered file.
struct VolumeSource {
    std::filesystem::path path;
    std::vector<std::string> dirs;
    std::string name;
    std::uint64_t size = 0;
};

// Volumes of whole images: packed by sector-rounded sizes, then each image
// measured with the writer's own layout and trailing files moved on until
// it fits. A file whose image alone does not fit is skipped.
struct ImagePlan {
    std::vector<std::vector<std::size_t>> volumes;  // source indices, gathering order
    std::vector<std::string> skipped;
    std::vector<std::string> errors;  // files the writer refuses
};
[[nodiscard]] ImagePlan pack_images(const std::vector<VolumeSource>& sources, std::uint64_t capacity);

// The whole job; never fails as a whole.
IsoExportReport write_volume_isos(const IsoExportJob& job, const std::atomic<bool>& cancel);

}  // namespace iso_export

class IsoExportSession {
public:
    static IsoExportSession spawn(IsoExportJob job, std::shared_ptr<kavelon_base::Repainter> ui);

    // Non-blocking: the report once, or "The export ended unexpectedly"
    // once when the worker ended without one; then nothing.
    std::optional<IsoExportReport> poll() { return reports_.poll(); }

    [[nodiscard]] const std::shared_ptr<std::atomic<bool>>& cancel() const { return cancel_; }
    [[nodiscard]] bool finished() const { return reports_.finished(); }
    [[nodiscard]] bool remote() const { return remote_; }

private:
    IsoExportSession(SingleReport<IsoExportReport> reports, std::shared_ptr<std::atomic<bool>> cancel, bool remote)
        : reports_(std::move(reports)), cancel_(std::move(cancel)), remote_(remote) {}

    SingleReport<IsoExportReport> reports_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool remote_ = false;
};

}  // namespace kavelon_export
