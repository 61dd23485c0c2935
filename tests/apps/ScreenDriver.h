#pragma once
// Runs the control screen in an ImGui context of its own, without a window: a
// fixed display, the default font atlas built, the mouse moved and pressed
// over whole frames. It finds widgets by hovering them, so tests name a
// widget by its label and never by a position. The mouse is fed through
// ImGui 1.86's io.MousePos / io.MouseDown (later versions queue events): the
// one place that depends on that.

#include "apps/RaveltApp.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ravelt::tests {

class ScreenDriver {
public:
    static constexpr float kWidth = 500.0f;
    static constexpr float kHeight = 620.0f;

    explicit ScreenDriver(apps::RaveltApp& screenApp) : app(screenApp), context(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.DeltaTime = 1.0f / 60.0f;
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* self, const char* text) {
            static_cast<ScreenDriver*>(self)->lastText = text;
        };
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        frame();
    }
    ~ScreenDriver() { ImGui::DestroyContext(context); }
    ScreenDriver(const ScreenDriver&) = delete;
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    // One drawn frame; its text is kept (ImGui's log of what it rendered).
    void frame() {
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        app.renderUI();
        ImGui::LogFinish();
        ImGui::Render();
    }

    const std::string& text() const { return lastText; }
    bool shows(const std::string& part) const { return lastText.find(part) != std::string::npos; }

    // Whether any vertex of the last frame has this colour.
    bool drewColour(const ImVec4& colour) const {
        const ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int list = 0; list < data->CmdListsCount; ++list) {
            const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
            if (std::any_of(vertices.begin(), vertices.end(),
                            [packed](const ImDrawVert& vertex) { return vertex.col == packed; })) {
                return true;
            }
        }
        return false;
    }

    // Presses and releases the left button over the widget; false when it is not on screen.
    bool click(const char* label) {
        const std::optional<ImVec2> spot = find(label);
        if (!spot) {
            return false;
        }
        clickAt(*spot);
        return true;
    }

    // Opens the device list and picks its entry `index`; false when missing.
    bool chooseDevice(int index) {
        if (!click("##Dev")) {
            return false;
        }
        frame();
        // While the list is open only its entries can be hovered; they come in order.
        std::vector<ImVec2> entries;
        ImGuiID previous = 0;
        for (float y = 0.0f; y < kHeight; y += 2.0f) {
            const ImGuiID id = hoveredAt(ImVec2(kWidth / 2.0f, y));
            if (id != 0 && id != previous) {
                entries.push_back(ImVec2(kWidth / 2.0f, y));
            }
            previous = id;
        }
        if (index >= static_cast<int>(entries.size())) {
            return false;
        }
        clickAt(entries[static_cast<std::size_t>(index)]);
        return true;
    }

    // Presses the widget at its right end, as a drag of a slider to its maximum.
    bool pressRightEnd(const char* label) {
        const std::optional<ImVec2> spot = find(label);
        if (!spot) {
            return false;
        }
        const ImGuiID id = idOf(label);
        float right = spot->x;
        while (right + 1.0f < kWidth && hoveredAt(ImVec2(right + 1.0f, spot->y)) == id) {
            right += 1.0f;
        }
        clickAt(ImVec2(right, spot->y));
        return true;
    }

private:
    ImGuiID idOf(const char* label) const { return ImGui::FindWindowByName("Ravelt")->GetIDNoKeepAlive(label); }

    ImGuiID hoveredAt(ImVec2 position) {
        ImGui::GetIO().MousePos = position;
        frame();
        return GImGui->HoveredId;
    }

    void clickAt(ImVec2 position) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = position;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1.0f, -1.0f);
        frame();
    }

    // A point over the widget: down a column near the left edge, then along each row.
    std::optional<ImVec2> find(const char* label) {
        const ImGuiID id = idOf(label);
        std::vector<float> rows;
        ImGuiID previous = 0;
        for (float y = 0.0f; y < kHeight; y += 3.0f) {
            const ImGuiID hovered = hoveredAt(ImVec2(16.0f, y));
            if (hovered == id) {
                return ImVec2(16.0f, y);
            }
            if (hovered != 0 && hovered != previous) {
                rows.push_back(y + 3.0f);
            }
            previous = hovered;
        }
        for (const float y : rows) {
            for (float x = 16.0f; x < kWidth; x += 8.0f) {
                if (hoveredAt(ImVec2(x, y)) == id) {
                    return ImVec2(x, y);
                }
            }
        }
        return std::nullopt;
    }

    apps::RaveltApp& app;
    ImGuiContext* context;
    std::string lastText;
};

}  // namespace ravelt::tests
