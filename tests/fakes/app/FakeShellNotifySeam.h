#pragma once
// A shell that records each balloon and accepts or holds it back as told.

#include "apps/ShellNotifySeam.h"

#include <string>
#include <utility>
#include <vector>

namespace ravelt::tests {

class FakeShellNotifySeam final : public apps::IShellNotifySeam {
public:
    bool accepts = true;
    std::vector<std::pair<std::wstring, std::wstring>> balloons;

    bool showBalloon(const wchar_t* title, const wchar_t* text) override {
        balloons.emplace_back(title ? title : L"", text ? text : L"");
        return accepts;
    }
};

}  // namespace ravelt::tests
