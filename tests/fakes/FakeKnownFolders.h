#pragma once
// Application-data and current folders of the test's choosing; no value stands
// for a shell or a current directory that cannot say.

#include "core/KnownFolders.h"

#include <filesystem>
#include <optional>

namespace ravelt::tests {

class FakeKnownFolders final : public core::IKnownFolders {
public:
    FakeKnownFolders(std::optional<std::filesystem::path> roaming, std::optional<std::filesystem::path> working)
        : appData(std::move(roaming)), current(std::move(working)) {}
    std::optional<std::filesystem::path> getRoamingAppData() override { return appData; }
    std::optional<std::filesystem::path> getCurrentDirectory() override { return current; }

private:
    std::optional<std::filesystem::path> appData;
    std::optional<std::filesystem::path> current;
};

}  // namespace ravelt::tests
