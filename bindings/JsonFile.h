#pragma once
// Reading and whole-file replacement of the JSON files the patcher touches.

#include "bindings/BindingsLog.h"
#include "common/TemporaryFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace ravelt::bindings {

// Writes the document (indent 4, keys sorted, UTF-8, no final newline) to the
// target's ".ravelt_tmp" file, flushes it to the disk and moves it over the
// target in one step. True when the target now holds the document; false leaves
// it as it was, after one line to the callback. Never throws.
bool writeJsonAtomically(const std::filesystem::path& target, const nlohmann::json& document,
                         BindingsLogCallback log, common::IFileFlushCalls& flush = common::systemFileFlushCalls());

// The first JSON value of the file; text after it is ignored. Throws the JSON
// library's exceptions; a file that cannot be opened reads as empty input.
nlohmann::json readJsonFile(const std::filesystem::path& path);

// An entry of any kind whose status can be read; links are not followed.
bool pathExists(const std::filesystem::path& path);

}  // namespace ravelt::bindings
