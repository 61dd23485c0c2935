/*
 * Checks where the driver's log lines go and how they are shaped. With a server driver context
 * initialised over a simulated runtime, driverLog expands printf-style text into the runtime's
 * driver log, cut to 1023 characters. The patcher's callback passes its text through unexpanded.
 * Without a context, lines go to standard error behind a "[Ravelt Driver] " prefix. inputErrorName
 * turns input error codes into their names without the prefix, and anything outside the known
 * range into "Unknown".
 */
#include "driver/DriverLog.h"

#include "driver/openvr/DriverContext.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/steamvr_server/SimDriverContext.h"
#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ravelt::driver {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The driver context holds the simulated runtime for the test's lifetime.
class DriverLogTest : public testing::Test {
protected:
    // SetUp installs the simulated runtime as the global driver context and TearDown clears it, so
    // the next test never inherits it. runtime is a member, so it outlives the context that points
    // at it.
    void SetUp() override { ASSERT_EQ(initServerDriverContext(&runtime), vr::VRInitError_None); }
    void TearDown() override { cleanupDriverContext(); }

    // Keeps only the text of each recorded log line, for plain string matchers.
    std::vector<std::string> runtimeLines() const {
        std::vector<std::string> lines;
        for (const auto& line : runtime.getRecord().logLines()) lines.push_back(line.text);
        return lines;
    }

    tests::ManualClock clock;
    tests::sim::SimDriverContext runtime{tests::sim::SimScript{}, clock};
};

TEST_F(DriverLogTest, LinesGoToTheRuntimesDriverLogAsFormatted) {
    driverLog("Ravelt: HTTP server listening on port %d\n", 27015);
    EXPECT_THAT(runtimeLines(), ElementsAre("Ravelt: HTTP server listening on port 27015\n"));
}

// A 1500-character expansion must arrive as a single line of exactly 1023 'x' characters, not as
// an error or as several lines.
TEST_F(DriverLogTest, AnExpansionOf1500CharactersArrivesAsItsFirst1023) {
    const std::string longText(1500, 'x');
    driverLog("%s", longText.c_str());
    EXPECT_THAT(runtimeLines(), ElementsAre(std::string(1023, 'x')));
}

TEST_F(DriverLogTest, PatcherLinesAreWrittenLiterallyAndReadNoArguments) {
    // The text holds %s and %d. If it were used as a format string they would read arguments that
    // were never passed, so the recorded line must equal the input byte for byte.
    driverBindingsLogCallback("Ravelt[patch]: patched C:\\100%s\\%d.json\n");
    EXPECT_THAT(runtimeLines(), ElementsAre("Ravelt[patch]: patched C:\\100%s\\%d.json\n"));
}

// Not a fixture test, so no driver context is set and the fallback to standard error is taken.
TEST(DriverLogFallbackTest, WithoutAContextLinesGoToStandardErrorWithTheDriverPrefix) {
    tests::StderrCapture standardError;
    driverLog("Ravelt driver cleanup complete\n");
    EXPECT_EQ(standardError.text(), "[Ravelt Driver] Ravelt driver cleanup complete\n");
}

struct ErrorNameCase {
    std::string name;
    int value;
    std::string text;
};

class InputErrorNameTest : public testing::TestWithParam<ErrorNameCase> {};

TEST_P(InputErrorNameTest, NamesTheErrorWithoutItsPrefix) {
    EXPECT_STREQ(inputErrorName(static_cast<vr::EVRInputError>(GetParam().value)), GetParam().text.c_str());
}

// 21 and -1 lie outside the named codes and come back as "Unknown". 7 shows that the name keeps
// its own capitals, "IPCError".
INSTANTIATE_TEST_SUITE_P(Errors, InputErrorNameTest,
                         testing::Values(ErrorNameCase{"None", 0, "None"}, ErrorNameCase{"WrongType", 2, "WrongType"},
                                         ErrorNameCase{"IpcError", 7, "IPCError"},
                                         ErrorNameCase{"InvalidDevice", 9, "InvalidDevice"},
                                         ErrorNameCase{"NoData", 13, "NoData"},
                                         ErrorNameCase{"PermissionDenied", 19, "PermissionDenied"},
                                         ErrorNameCase{"InvalidRenderModel", 20, "InvalidRenderModel"},
                                         ErrorNameCase{"PastTheLast", 21, "Unknown"},
                                         ErrorNameCase{"Negative", -1, "Unknown"}),
                         tests::CaseName());

}  // namespace
}  // namespace ravelt::driver
