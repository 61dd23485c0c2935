/*
 * Tests bindingsPrintf, which formats a printf-style message and hands the one resulting line to
 * the log callback. Text passes through unchanged, an empty callback is skipped, and formatted
 * text longer than 1023 characters is cut to its first 1023, which drops the trailing newline.
 */
#include "bindings/BindingsLog.h"

#include "tests/bindings/LogRecorder.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace ravelt::bindings {
namespace {

TEST(BindingsPrintf, FormatsOneLineWithNothingAdded) {
    testing::LogRecorder log;
    bindingsPrintf(log.callback(), "Ravelt[patch]: wrote %s (input profile for %s)\n", "a.json", "lighthouse_hmd");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Ravelt[patch]: wrote a.json (input profile for lighthouse_hmd)\n"});
}

TEST(BindingsPrintf, EmptyCallbackMakesNoCall) {
    // Calling an empty std::function would throw.
    EXPECT_NO_THROW(bindingsPrintf(BindingsLogCallback{}, "Ravelt[patch]: %s\n", "ignored"));
}

struct LengthCase {
    std::string name;
    std::size_t formattedLength;  // including the trailing newline
    // Length of the line the callback receives.
    std::size_t deliveredLength;
    bool endsWithNewline;
};

class BindingsPrintfLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(BindingsPrintfLength, CutsAfter1023Characters) {
    const LengthCase& c = GetParam();
    // The body is one shorter than formattedLength, so with the newline the formatted text is
    // exactly formattedLength long; OneOver, for example, formats 1024 characters and gets back
    // 1023 x's with no newline.
    const std::string body(c.formattedLength - 1, 'x');
    testing::LogRecorder log;
    bindingsPrintf(log.callback(), "%s\n", body.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    EXPECT_EQ(line.size(), c.deliveredLength);
    EXPECT_EQ(line.back() == '\n', c.endsWithNewline);
    // Everything before an optional newline must be x's, so the cut keeps the start of the text.
    EXPECT_EQ(line.substr(0, line.size() - (c.endsWithNewline ? 1 : 0)),
              std::string(line.size() - (c.endsWithNewline ? 1 : 0), 'x'));
}

INSTANTIATE_TEST_SUITE_P(Lengths, BindingsPrintfLength,
                         ::testing::Values(LengthCase{"FitsWhole", 1023, 1023, true},
                                           LengthCase{"OneOver", 1024, 1023, false},
                                           LengthCase{"FarOver", 1500, 1023, false}),
                         tests::CaseName());

}  // namespace
}  // namespace ravelt::bindings
