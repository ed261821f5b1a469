/*
 * Checks how DesktopDeletion moves photos on Yandex Disk to the trash, with a fake disk that keeps
 * a map of files and notes each path it is asked about. A target's path is worked out first, then
 * the server's current version is compared with the one recorded at listing, and only then is the
 * file moved. The tests change one of these inputs at a time and look at both the outcome and the
 * fake's notes, which show how far the deletion got. Without a disk client, or with a local
 * source, the disk is not asked at all.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using kavelon_desktop::DesktopDeletion;
using kavelon_domain::PhotoId;
using kavelon_domain::RemotePath;
using kavelon_domain::ResourceVersion;
using kavelon_domain::Timestamp;
using kavelon_tags::RejectTarget;
using kavelon_tags::TrashFailure;
using kavelon_tags::TrashOutcome;
using Case = TrashFailure::Case;

// The server side of a few Disk files; records what it was asked.
class FakeDisk final : public kavelon_domain::DiskSourceBackend {
public:
    // The server's present state by path. A path that is not here is gone from the server, and a
    // successful move takes it out.
    std::map<std::string, ResourceVersion> files;
    // While set, the matching call fails with this text.
    std::optional<std::string> version_error, trash_error;
    // A path is noted as asked even if the version call then fails, but as trashed only when the
    // move went through.
    std::vector<std::string> asked, trashed;

    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const RemotePath&, std::uint64_t,
                                                                       std::uint64_t) override {
        // The tests need just the version and the trash calls; listing and reading answer with an
        // error, so a deletion that came to depend on them would not get made-up data.
        return std::unexpected("unused");
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const RemotePath&) override {
        return std::unexpected("unused");
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(const RemotePath&) override {
        return std::unexpected("unused");
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return std::unexpected("unused");
    }
    std::expected<std::optional<ResourceVersion>, std::string> current_version(const RemotePath& file) override {
        asked.push_back(file.text());
        if (version_error) return std::unexpected(*version_error);
        const auto found = files.find(file.text());
        // A missing file is a successful answer with nothing in it. That keeps "gone"
        // (CloudChanged) apart from "the server failed" (Io with its text).
        if (found == files.end()) return std::optional<ResourceVersion>();
        return std::optional<ResourceVersion>(found->second);
    }
    std::expected<void, std::string> move_to_trash(std::span<const RemotePath> paths) override {
        // The error comes before the loop, so a failed move leaves the files as they were.
        if (trash_error) return std::unexpected(*trash_error);
        for (const auto& p : paths) {
            trashed.push_back(p.text());
            files.erase(p.text());
        }
        return {};
    }
};

// The version a photo had when it was listed. Tests copy it and alter a single field, so a refusal
// points to that field.
const ResourceVersion LISTED{Timestamp(1'700'000'000), 2048, "9e107d9d372bb6826bd81d3542a419d6"};

// Without a path the deletion has to find the file from the id; without a version it has nothing
// to compare with the server's.
RejectTarget cloud(const char* id, std::optional<std::filesystem::path> path,
                   std::optional<ResourceVersion> version = LISTED) {
    return RejectTarget{PhotoId(id), "frame.jpg", std::move(path), std::nullopt, std::move(version), 2048};
}

class DiskDeletion : public ::testing::Test {
protected:
    // Failure texts are compared in English, so the language is set before each test and put back
    // to Russian after it.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    TrashOutcome trash(const RejectTarget& target) {
        const auto out = deletion.move_to_trash(kavelon_domain::YandexDiskSource{}, std::span(&target, 1));
        EXPECT_EQ(out.size(), 1u);
        // An empty result has already failed the check above; the made-up failure keeps out[0]
        // from reading past the end.
        return out.empty() ? TrashOutcome::failed(TrashFailure::io("none")) : out[0];
    }

    // Must stay above the deletion, which is given this pointer when it is constructed.
    std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
    DesktopDeletion deletion{disk};
};

TEST_F(DiskDeletion, MovesOnlyAFrameWhoseVersionIsStillTheListedOne) {
    struct Row {
        const char* what;
        std::optional<ResourceVersion> now;  // none: gone from the server
        std::optional<ResourceVersion> recorded;
        TrashOutcome expected;
    };
    const TrashOutcome changed = TrashOutcome::failed(TrashFailure(Case::CloudChanged));
    ResourceVersion other_md5 = LISTED;
    other_md5.md5 = "0000";
    ResourceVersion other_size = LISTED;
    other_size.size = 2049;
    ResourceVersion no_time = LISTED;
    no_time.modified.reset();
    ResourceVersion no_md5 = LISTED;
    no_md5.md5.reset();
    // A field present on one side and absent on the other counts as a change, while one absent on
    // both sides counts as equal. With no recorded version, it is enough that the file still
    // exists, even at size 2049.
    const Row rows[] = {
        {"unchanged", LISTED, LISTED, TrashOutcome::moved()},
        {"re-uploaded with other content", other_md5, LISTED, changed},
        {"other size", other_size, LISTED, changed},
        {"time only on the listed side", no_time, LISTED, changed},
        {"time only on the server", LISTED, no_time, changed},
        {"md5 absent on both sides", no_md5, no_md5, TrashOutcome::moved()},
        {"renamed or deleted on the server", std::nullopt, LISTED, changed},
        {"listed without a version, still there", other_size, std::nullopt, TrashOutcome::moved()},
        {"listed without a version, gone", std::nullopt, std::nullopt, changed},
    };
    for (const Row& row : rows) {
        // A refused row leaves its file on the disk and a moved one leaves its note, so both are
        // emptied before the next row.
        disk->files.clear();
        disk->trashed.clear();
        if (row.now) disk->files["/Photos/frame.jpg"] = *row.now;
        const TrashOutcome outcome = trash(cloud("disk:/Photos/frame.jpg", "yadisk://Photos/frame.jpg", row.recorded));
        EXPECT_EQ(outcome, row.expected) << row.what;
        EXPECT_EQ(disk->trashed.size(), row.expected.is_moved() ? 1u : 0u) << row.what;
    }
}

TEST_F(DiskDeletion, FindsTheDiskPathFromTheMediaAddressThenTheKey) {
    struct Row {
        RejectTarget target;
        std::optional<std::string> asked;  // none: refused before asking
    };
    // The media address wins over the id: the first row asks for /Photos/frame.jpg although its id
    // says /Other/x.jpg. An address that climbs with ".." is refused outright, as in the last row,
    // even though the id there would give a good path.
    const Row rows[] = {
        {cloud("disk:/Other/x.jpg", "yadisk://Photos/frame.jpg"), "/Photos/frame.jpg"},
        {cloud("disk:/Photos/frame.jpg", std::nullopt), "/Photos/frame.jpg"},
        {cloud("/Photos/frame.jpg", std::nullopt), "/Photos/frame.jpg"},
        {cloud("disk:/Photos/../etc", std::nullopt), std::nullopt},
        {cloud("local:abc:/x.jpg", std::nullopt), std::nullopt},
        {cloud("disk:/Photos/frame.jpg", "yadisk://../x.jpg"), std::nullopt},
    };
    for (const Row& row : rows) {
        disk->asked.clear();
        // A row that succeeds takes the file off the disk, so it is put back for the next.
        disk->files["/Photos/frame.jpg"] = LISTED;
        const TrashOutcome outcome = trash(row.target);
        if (row.asked) {
            EXPECT_EQ(disk->asked, std::vector<std::string>{*row.asked}) << row.target.id.text();
            EXPECT_TRUE(outcome.is_moved()) << row.target.id.text();
        } else {
            // The refusal has to come before the version request, not merely before the move.
            EXPECT_TRUE(disk->asked.empty()) << row.target.id.text();
            EXPECT_EQ(outcome, TrashOutcome::failed(TrashFailure::io("the frame's path on Yandex Disk could not be found")))
                << row.target.id.text();
        }
    }
}

TEST_F(DiskDeletion, ServerErrorsArePassedOnAsTheirText) {
    disk->files["/Photos/frame.jpg"] = LISTED;
    disk->version_error = "HTTP 503: service unavailable";
    EXPECT_EQ(trash(cloud("disk:/Photos/frame.jpg", std::nullopt)),
              TrashOutcome::failed(TrashFailure::io("HTTP 503: service unavailable")));
    // With the version error gone the check passes, so the second call reaches the move and fails
    // there instead.
    disk->version_error.reset();
    disk->trash_error = "the operation did not finish";
    EXPECT_EQ(trash(cloud("disk:/Photos/frame.jpg", std::nullopt)),
              TrashOutcome::failed(TrashFailure::io("the operation did not finish")));
    EXPECT_TRUE(disk->files.contains("/Photos/frame.jpg"));
}

TEST_F(DiskDeletion, WithoutADiskClientEveryTargetIsSignedOut) {
    DesktopDeletion local_only;
    // One target has an address and the other only an id; both still get an outcome, since the
    // caller matches outcomes to targets by position.
    const std::vector<RejectTarget> targets{cloud("disk:/a.jpg", "yadisk://a.jpg"), cloud("disk:/b.jpg", std::nullopt)};
    const auto out = local_only.move_to_trash(kavelon_domain::YandexDiskSource{}, targets);
    const TrashOutcome signed_out = TrashOutcome::failed(TrashFailure(Case::CloudSignedOut));
    EXPECT_EQ(out, (std::vector{signed_out, signed_out}));
}

TEST_F(DiskDeletion, ALocalSourceNeverReachesTheDisk) {
    disk->files["/Photos/frame.jpg"] = LISTED;
    // Everything about this target is fit for the disk, yet the source decides the route. The
    // local guards then refuse it first for its lack of a snapshot, as cloud() captures none.
    const RejectTarget target = cloud("disk:/Photos/frame.jpg", "yadisk://Photos/frame.jpg");
    const auto out = deletion.move_to_trash(kavelon_domain::LocalSource{"/photos"}, std::span(&target, 1));
    EXPECT_EQ(out, std::vector{TrashOutcome::failed(TrashFailure(Case::MissingSnapshot))});
    EXPECT_TRUE(disk->asked.empty());
}

}  // namespace
