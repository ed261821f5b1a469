#pragma once
// One public link as a photo source for the loaders: reads go to the link
// backend; there is no trash and no photo stream, and those calls are
// refused without the network.

#include <memory>

#include "kavelon_app/backends/source_backends.hpp"

namespace kavelon_app {

class ShareFolderSource final : public kavelon_domain::DiskSourceBackend {
public:
    ShareFolderSource(kavelon_domain::ShareLink link, std::shared_ptr<ShareSourceBackend> backend)
        : link_(std::move(link)), backend_(std::move(backend)) {}

    // The text the user reads for a failed read of `link`.
    [[nodiscard]] static std::string describe(const kavelon_domain::ShareLink& link, const ShareAccessError& error);

    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath& folder,
                                                                       std::uint64_t offset,
                                                                       std::uint64_t limit) override;
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const kavelon_domain::RemotePath& file) override;
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath& file) override;
    std::expected<kavelon_domain::Presence, std::string> file_exists(const kavelon_domain::RemotePath&) override {
        return kavelon_domain::Presence::CannotTell;
    }
    bool supports_trash() const override { return false; }
    std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> list_trash(std::uint64_t,
                                                                                        std::uint64_t) override;
    std::expected<void, std::string> restore_from_trash(const kavelon_domain::RemotePath&) override;
    bool supports_stream() const override { return false; }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override;

private:
    kavelon_domain::ShareLink link_;
    std::shared_ptr<ShareSourceBackend> backend_;
};

}  // namespace kavelon_app
