#include "kavelon_preview/backend_resolver.hpp"

#include <gtest/gtest.h>

#include "fake_disk.hpp"

namespace preview_test {
namespace {

using kavelon_preview::BackendResolver;

TEST(BackendResolver, ReadsThroughTheSourceAndCarriesItsErrors) {
    auto disk = std::make_shared<FakeDisk>();
    disk->files["/photos/a.jpg"] = {1, 2, 3};
    disk->previews["/photos/a.jpg"] = {9};
    BackendResolver resolver(disk);

    // The first star unwraps the result and the second reaches the shared bytes; a preview needs a
    // third, for its optional.
    EXPECT_EQ(**resolver.resolve("yadisk://photos/a.jpg"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(resolver.resolve("yadisk://photos/b.jpg").error().text, "нет такого файла");
    EXPECT_EQ(***resolver.resolve_preview("yadisk://photos/a.jpg"), (std::vector<std::uint8_t>{9}));
    // No preview is a success holding nothing, while a missing file is an error.
    EXPECT_EQ(*resolver.resolve_preview("yadisk://photos/b.jpg"), std::nullopt);
}

TEST(BackendResolver, RefusesWhatIsNoDiskPathWithoutAskingTheSource) {
    auto disk = std::make_shared<FakeDisk>();
    BackendResolver resolver(disk);
    for (std::string_view path : {"/home/u/a.jpg", "disk:/a.jpg", "yadisk:/a.jpg", "yadisk://a/../b.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resolver.resolve(path).error().text, "не путь Яндекс Диска");
        EXPECT_EQ(*resolver.resolve_preview(path), std::nullopt);
    }
    // Only read_file counts here; preview reads leave the counter alone.
    EXPECT_EQ(disk->file_reads, 0);
}

}  // namespace
}  // namespace preview_test
