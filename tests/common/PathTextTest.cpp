#include "common/PathText.h"

#include <gtest/gtest.h>

namespace ravelt::common {
namespace {

TEST(PathText, KeepsRepresentableText) {
    EXPECT_EQ(pathText(std::filesystem::path("C:/Users/me/config.json")), "C:/Users/me/config.json");
    EXPECT_EQ(pathText(std::filesystem::path()), "");
}

#ifdef _WIN32
TEST(PathText, ReplacesWhatTheCodePageCannotHold) {
    // U+4E2D is outside every single-byte code page Wine's default locale uses.
    const std::filesystem::path path(L"C:\\x\\\u4E2D.json");
    EXPECT_EQ(pathText(path), "C:\\x\\?.json");
}
#endif

}  // namespace
}  // namespace ravelt::common
