/*
 * readBindingsForEdit parses through readJsonFile and then measures the depth iteratively before
 * handing the document back. Both failure paths go through logParseFailure, so each leaves exactly
 * one line with the side's prefix.
 */
#include "bindings/GenericHmdBindings.h"

#include "bindings/JsonFile.h"
#include "common/PathText.h"

#include <string>
#include <utility>
#include <vector>

namespace ravelt::bindings {
namespace {

using nlohmann::json;

// Walks the document with a stack of its own, since the document is what may be too deep to recurse on.
bool nestedDeeperThan(const json& document, std::size_t limit) {
    // Each entry pairs a value with the number of containers above it, and scalars add nothing.
    // For example, the array [1,2] reaches depth 1, so it passes a limit of 1 but fails a limit of
    // 0.
    std::vector<std::pair<const json*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) {
            continue;
        }
        if (depth + 1 > limit) {
            return true;
        }
        for (const json& child : *value) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

void logParseFailure(const BindingsLogCallback& log, PatcherSide side, const std::filesystem::path& target,
                     const char* reason) {
    if (side == PatcherSide::Patch) {
        bindingsPrintf(log, "Ravelt[patch]: failed to parse %s: %s\n", common::pathText(target).c_str(), reason);
    } else {
        bindingsPrintf(log, "Ravelt[unpatch]: failed to parse %s: %s\n", common::pathText(target).c_str(), reason);
    }
}

}  // namespace

std::optional<json> readBindingsForEdit(const std::filesystem::path& target, PatcherSide side,
                                        const BindingsLogCallback& log) {
    json document;
    try {
        document = readJsonFile(target);
    } catch (const std::exception& error) {
        logParseFailure(log, side, target, error.what());
        return std::nullopt;
    }
    // This runs only after a successful parse, so an over-deep document is read in full before it
    // is refused.
    if (nestedDeeperThan(document, kMaxNestingDepth)) {
        const std::string reason = "the document is nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        logParseFailure(log, side, target, reason.c_str());
        return std::nullopt;
    }
    return document;
}

}  // namespace ravelt::bindings
