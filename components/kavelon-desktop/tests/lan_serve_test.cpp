// lan-serve as a child process, answered to curl over a real folder.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base_testing/child_process.hpp"

namespace {

using kavelon_base::shell_quoted;

// Runs the server and collects the complete lines it prints at startup. The constructor blocks
// until four have come, the output ends or two minutes pass, so a caller must check the count
// before indexing lines().
class LanServe {
public:
    explicit LanServe(const std::filesystem::path& folder) {
        int fds[2];
        // Without a pipe no child is started: lines() stays empty and stop() returns -1.
        if (::pipe(fds) != 0) return;
        server_ = std::make_unique<kavelon_base_testing::ChildProcess>(
            kavelon_base_testing::ChildSetup{.argv = {KAVELON_LAN_SERVE, folder.string()}, .stdout_fd = fds[1]});
        ::close(fds[1]);
        std::string out;
        // Staging hashes the files first; the four lines come once it serves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (lines_.size() < 4 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // The 100 ms limit brings the loop back to its deadline while the server is silent.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const auto n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            // Lines are cut afresh from all output so far, so one split between two reads counts
            // only once its newline is in: "ab\ncd" gives one line, and a following "\n" makes it
            // two.
            lines_.clear();
            std::size_t start = 0;
            for (auto nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
                lines_.push_back(out.substr(start, nl - start));
                start = nl + 1;
            }
        }
        ::close(fds[0]);
    }
    // The exit status after SIGTERM.
    int stop() { return server_ ? server_->stop(SIGTERM, std::chrono::minutes(1)) : -1; }
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

private:
    std::unique_ptr<kavelon_base_testing::ChildProcess> server_;
    std::vector<std::string> lines_;
};

std::string curl(const std::string& args) {
    // Only the output is returned, so a failed request shows up in the caller's checks on it.
    // Arguments go through a shell and must already be quoted.
    return kavelon_base::run_tool("curl -s -S --max-time 20 " + args).output;
}

TEST(LanServe, ServesAFolderToCurlAndStopsOnSigterm) {
    kavelon_base::TempDir dir;
    const auto photos = dir.path() / "photos";
    std::filesystem::create_directories(photos);
    {
        // The enclosing block closes both files before the time is set below; a later flush would
        // replace it.
        std::ofstream big(photos / "IMG_0001.JPG", std::ios::binary);
        // The pattern repeats every 251 bytes, out of step with power-of-two buffers, so a lost or
        // swapped block would show in cmp.
        for (int i = 0; i < 300'000; ++i) big.put(static_cast<char>(i * 31 % 251));
        std::ofstream(photos / "note.png") << "png bytes";
    }
    // The frame's own time travels in the ZIP: 2019-06-01 12:00:00 UTC.
    const timespec shot[2] = {{1559390400, 0}, {1559390400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (photos / "IMG_0001.JPG").c_str(), shot, 0), 0);
    LanServe server(photos);
    ASSERT_EQ(server.lines().size(), 4u);
    const std::string& link = server.lines()[0];
    ASSERT_TRUE(link.starts_with("http://127.0.0.1:")) << link;
    const std::string base = link.substr(0, link.find("/pair?token="));
    EXPECT_EQ(server.lines()[1].size(), 7u);
    EXPECT_EQ(server.lines()[2], base + "/dav");
    EXPECT_EQ(server.lines()[3].size(), 43u);

    // Quoting matters here: a bare & would end the command in the shell.
    const std::string paired = curl(shell_quoted(link + "&device=test"));
    const auto at = paired.find("\"access_token\":\"");
    ASSERT_NE(at, std::string::npos) << paired;
    // 16 is the length of the marker just searched for, quotes and colon included, so the copy
    // starts at the token's first character.
    const std::string token = paired.substr(at + 16, 43);
    EXPECT_NE(paired.find("\"fingerprint\":\"" + server.lines()[1] + "\""), std::string::npos);
    const auto id_at = paired.find("\"id\":\"");
    ASSERT_NE(id_at, std::string::npos);
    // This takes the first id in the reply, which must be IMG_0001.JPG's, as the download is
    // compared with that file.
    const std::string id = paired.substr(id_at + 6, 11);
    const std::string auth = "-H " + shell_quoted("Authorization: Bearer " + token) + " ";
    const auto got = dir.path() / "got.jpg";
    curl(auth + "-o " + shell_quoted(got) + " " + shell_quoted(base + "/files/" + id));
    EXPECT_EQ(kavelon_base::run_tool("cmp " + shell_quoted(got) + " " + shell_quoted(photos / "IMG_0001.JPG")).status, 0);
    curl(auth + "-o " + shell_quoted(dir.path() / "all.zip") + " " + shell_quoted(base + "/zip"));
    EXPECT_EQ(kavelon_base::run_tool("unzip -t " + shell_quoted(dir.path() / "all.zip")).status, 0);
    // The comparison covers the order of the entries too, and fails on any extra one.
    EXPECT_EQ(kavelon_base::run_tool("zipinfo -1 " + shell_quoted(dir.path() / "all.zip")).output,
              "IMG_0001.JPG\nnote.png\n");
    const auto unpacked = dir.path() / "unpacked";
    ASSERT_EQ(kavelon_base::run_tool("unzip -qq " + shell_quoted(dir.path() / "all.zip") + " -d " +
                                     shell_quoted(unpacked))
                  .status,
              0);
    struct stat st {};
    ASSERT_EQ(::stat((unpacked / "IMG_0001.JPG").c_str(), &st), 0);
    // The second is even, so even a ZIP time kept in two-second steps could hold it exactly.
    EXPECT_EQ(st.st_mtim.tv_sec, 1559390400);
    // WebDAV takes the fourth printed line as a Basic password instead of the bearer token; 207 is
    // its Multi-Status answer.
    EXPECT_EQ(curl("-u " + shell_quoted("x:" + server.lines()[3]) + " -o /dev/null -w '%{http_code}' -X PROPFIND " +
                   shell_quoted(base + "/dav")),
              "207");

    EXPECT_EQ(server.stop(), 0);
    // With nothing listening, curl prints 000 as the status.
    EXPECT_NE(curl("-o /dev/null -w '%{http_code}' " + shell_quoted(base + "/healthz")), "200");
}

}  // namespace
