// The command line's five switches and the job they choose.
#include "apps/CommandLine.h"

#include "tests/support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ravelt::tests {
namespace {

using apps::CommandLineJob;

// count nullopt passes the vector's full size. nullVector passes a null array in place of the
// vector. setFields lists the switches expected on, in the order setFields() reports them.
struct CommandLineCase {
    std::string name;
    std::vector<std::optional<std::wstring>> arguments;  // nullopt: a null entry
    std::optional<int> count;                            // nullopt: every argument
    bool nullVector;
    std::vector<std::string> setFields;
    CommandLineJob job;
};

// Reports the set switches in a fixed order, not in command-line order, so each case lists its
// expected fields in this order.
std::vector<std::string> setFields(const apps::CommandLineOptions& options) {
    std::vector<std::string> fields;
    if (options.registerManifest) fields.push_back("registerManifest");
    if (options.unregisterManifest) fields.push_back("unregisterManifest");
    if (options.minimized) fields.push_back("minimized");
    if (options.patchBindings) fields.push_back("patchBindings");
    if (options.unpatchBindings) fields.push_back("unpatchBindings");
    return fields;
}

// Stands as argv[0]. CountOneReadsNoOption shows that entry 0 is never read as a switch, even when
// it looks like one.
const std::wstring program = L"C:\\Ravelt\\app\\ravelt_app.exe";

// The cases show that parsing reads only entries 1 to count-1 and skips null entries. A switch
// must match the whole argument with exact case, unknown arguments are ignored, and repeats change
// nothing. They also show register chosen over unregister and over patch, unregister over unpatch,
// and patch over unpatch. --minimized sets no job and does not block one.
std::vector<CommandLineCase> commandLineCases() {
    return {
        {"NullVector", {}, 3, true, {}, CommandLineJob::None},
        {"CountZero", {program, L"--minimized"}, 0, false, {}, CommandLineJob::None},
        {"CountOneReadsNoOption", {L"--minimized"}, 1, false, {}, CommandLineJob::None},
        {"CountShorterThanTheVector", {program, L"--minimized", L"--patch-bindings"}, 2, false, {"minimized"},
         CommandLineJob::None},
        {"NoArguments", {program}, std::nullopt, false, {}, CommandLineJob::None},
        {"NullEntriesAreSkipped", {program, std::nullopt, L"--minimized", std::nullopt}, std::nullopt, false,
         {"minimized"}, CommandLineJob::None},
        {"OtherCapitalsAreIgnored", {program, L"--Minimized", L"--PATCH-BINDINGS"}, std::nullopt, false, {},
         CommandLineJob::None},
        {"OnlyWholeArgumentsMatch", {program, L"--minimized=1", L" --minimized", L"--minimize", L"-minimized"},
         std::nullopt, false, {}, CommandLineJob::None},
        {"UnknownArgumentsAreIgnored", {program, L"--verbose", L"--minimized", L"extra"}, std::nullopt, false,
         {"minimized"}, CommandLineJob::None},
        {"RepeatsChangeNothing", {program, L"--minimized", L"--minimized"}, std::nullopt, false, {"minimized"},
         CommandLineJob::None},
        {"Register", {program, L"--register-vrmanifest"}, std::nullopt, false, {"registerManifest"},
         CommandLineJob::RegisterManifest},
        {"Unregister", {program, L"--unregister-vrmanifest"}, std::nullopt, false, {"unregisterManifest"},
         CommandLineJob::UnregisterManifest},
        {"Patch", {program, L"--patch-bindings"}, std::nullopt, false, {"patchBindings"},
         CommandLineJob::PatchBindings},
        {"Unpatch", {program, L"--unpatch-bindings"}, std::nullopt, false, {"unpatchBindings"},
         CommandLineJob::UnpatchBindings},
        {"RegisterWinsOverUnregister", {program, L"--unregister-vrmanifest", L"--register-vrmanifest"},
         std::nullopt, false, {"registerManifest", "unregisterManifest"}, CommandLineJob::RegisterManifest},
        {"RegisterWinsOverPatch", {program, L"--patch-bindings", L"--register-vrmanifest"}, std::nullopt, false,
         {"registerManifest", "patchBindings"}, CommandLineJob::RegisterManifest},
        {"UnregisterWinsOverUnpatch", {program, L"--unpatch-bindings", L"--unregister-vrmanifest"}, std::nullopt,
         false, {"unregisterManifest", "unpatchBindings"}, CommandLineJob::UnregisterManifest},
        {"PatchWinsOverUnpatch", {program, L"--unpatch-bindings", L"--patch-bindings"}, std::nullopt, false,
         {"patchBindings", "unpatchBindings"}, CommandLineJob::PatchBindings},
        {"MinimizedDoesNotStopAJob", {program, L"--minimized", L"--unpatch-bindings"}, std::nullopt, false,
         {"minimized", "unpatchBindings"}, CommandLineJob::UnpatchBindings},
    };
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, SetsTheGivenSwitchesAndChoosesOneJob) {
    const CommandLineCase& param = GetParam();
    std::vector<const wchar_t*> vector;
    // The raw pointers point into the parameter's strings, which outlive the parse.
    for (const std::optional<std::wstring>& argument : param.arguments) {
        vector.push_back(argument ? argument->c_str() : nullptr);
    }
    const int count = param.count.value_or(static_cast<int>(vector.size()));

    // nullVector replaces the pointer array with nullptr while keeping the given count; NullVector
    // pairs it with a count of 3.
    const apps::CommandLineOptions options = apps::parseCommandLine(count, param.nullVector ? nullptr : vector.data());

    // The order matters, so the expected list must follow setFields' order.
    EXPECT_THAT(setFields(options), testing::ElementsAreArray(param.setFields));
    EXPECT_EQ(apps::chooseJob(options), param.job);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, testing::ValuesIn(commandLineCases()), CaseName());

}  // namespace
}  // namespace ravelt::tests
