/*
 * Tests DeviceSelection, which holds the selected device record and a lost flag. reportLost marks
 * the selection lost and writes one warning to stderr only when the id matches the selected one
 * exactly. StderrCapture collects the warnings each report writes. A threaded test checks that a
 * stream of reports for a replaced device cannot mark its successor lost.
 */
#include "audio/DeviceSelection.h"

#include "tests/support/CaseName.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ravelt::audio {
namespace {

using tests::StderrCapture;

// Format fields are fixed, so the records these tests compare differ only in id and name.
AudioDeviceInfo device(const wchar_t* id, const wchar_t* name = L"Mic") {
    AudioDeviceInfo info;
    info.id = id;
    info.friendlyName = name;
    info.sampleRate = 48000;
    info.channels = 2;
    info.bitsPerSample = 32;
    return info;
}

TEST(DeviceSelection, StartsWithNothingSelected) {
    DeviceSelection selection;
    // A default-constructed record stands for nothing selected.
    EXPECT_EQ(selection.current(), AudioDeviceInfo{});
    EXPECT_FALSE(selection.isLost());
}

TEST(DeviceSelection, SelectReplacesTheRecordAndClearsTheLostFlag) {
    DeviceSelection selection;
    selection.select(device(L"{a}"));
    // The flag is set before the second select so that the test can show select clears it.
    selection.markLost();
    selection.select(device(L"{b}", L"Other"));
    EXPECT_EQ(selection.current(), device(L"{b}", L"Other"));
    EXPECT_FALSE(selection.isLost());
}

struct ReportCase {
    const char* name;
    const wchar_t* selectedId;  // null: nothing selected
    const wchar_t* reportedId;
    bool lost;
};

class DeviceSelectionReport : public testing::TestWithParam<ReportCase> {};

TEST_P(DeviceSelectionReport, MarksOnlyTheSelectedDeviceLost) {
    const ReportCase& c = GetParam();
    DeviceSelection selection;
    // A null selectedId leaves the selection as constructed.
    if (c.selectedId) selection.select(device(c.selectedId));
    // Created just before the report, so only the report's own output is counted.
    StderrCapture capture;
    selection.reportLost(c.reportedId);
    EXPECT_EQ(selection.isLost(), c.lost);
    const std::vector<std::string> expected =
        c.lost ? std::vector<std::string>{"[WARN] Audio device disconnected"} : std::vector<std::string>{};
    EXPECT_EQ(capture.messages(), expected);
}

// Matching is exact: an id that differs only in case does not match, nor does a prefix of the
// selected id, and with nothing selected an empty report leaves the flag clear.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelectionReport,
    testing::Values(ReportCase{"SelectedDevice", L"{0.0.1}.{abc}", L"{0.0.1}.{abc}", true},
                    ReportCase{"OtherDevice", L"{0.0.1}.{abc}", L"{0.0.1}.{def}", false},
                    ReportCase{"DiffersInCase", L"{0.0.1}.{abc}", L"{0.0.1}.{ABC}", false},
                    ReportCase{"PrefixOfTheId", L"{0.0.1}.{abc}", L"{0.0.1}", false},
                    ReportCase{"NothingSelected", nullptr, L"", false}),
    tests::CaseName());

// A report for the old device racing with the selection of a new one must never
// leave the new one marked lost: the report either lands before the selection
// (which then clears it) or finds another id.
TEST(DeviceSelection, AReportForTheOldDeviceNeverMarksTheNextOneLost) {
    StderrCapture capture;
    // Many rounds give the race repeated chances to interleave badly.
    for (int round = 0; round < 200; ++round) {
        DeviceSelection selection;
        selection.select(device(L"{old}"));
        std::atomic<bool> stop{false};
        std::thread notifications([&] {
            while (!stop.load()) selection.reportLost(L"{old}");
        });
        while (!selection.isLost()) std::this_thread::yield();  // the reports are under way
        // From here on, reports of {old} must find a different id and leave the flag alone.
        selection.select(device(L"{new}"));
        stop = true;
        notifications.join();
        // ASSERT stops at the first bad round and names it.
        ASSERT_FALSE(selection.isLost()) << "round " << round;
        ASSERT_EQ(selection.current().id, L"{new}");
    }
}

}  // namespace
}  // namespace ravelt::audio
