/*
 * Wraps copy, move, delete and flush calls so that each returns a bool and, on failure, the
 * operating system's message text. On Windows the Win32 calls are used, and their GetLastError
 * code is turned into text with FormatMessageA. Elsewhere std::filesystem, unlink and errno supply
 * a std::error_code whose message is used.
 */
#include "bindings/SystemFiles.h"

#include "common/TemporaryFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <system_error>
#endif

namespace ravelt::bindings {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
std::string systemErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? std::string(buffer, length) : std::string();
    LocalFree(buffer);
    // System messages end in a line break and sometimes a space, which would split the patcher's
    // log lines. A message ending in ".\r\n", for example, keeps just the period.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : text;
}

bool succeeded(BOOL result, std::string& error) {
    if (result == 0) {
        // GetLastError is read straight after the failed call, before anything else can overwrite
        // it.
        error = systemErrorText(GetLastError());
        return false;
    }
    return true;
}
#else
bool succeeded(const std::error_code& code, std::string& error) {
    if (code) {
        error = code.message();
        return false;
    }
    return true;
}
#endif

}  // namespace

bool copyFile(const fs::path& from, const fs::path& to, CopyMode mode, std::string& error) {
#ifdef _WIN32
    // FailIfExists becomes CopyFileW's fail-if-exists flag, so an existing destination is an error
    // instead of being overwritten.
    return succeeded(CopyFileW(from.c_str(), to.c_str(), mode == CopyMode::FailIfExists ? TRUE : FALSE), error);
#else
    std::error_code code;
    // copy_options::none makes copy_file report an error when the destination exists, which
    // matches the Windows flag.
    const auto options = mode == CopyMode::FailIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    fs::copy_file(from, to, options, code);
    return succeeded(code, error);
#endif
}

bool moveReplacing(const fs::path& from, const fs::path& to, std::string& error) {
#ifdef _WIN32
    return succeeded(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED), error);
#else
    std::error_code code;
    fs::rename(from, to, code);
    return succeeded(code, error);
#endif
}

bool removeFile(const fs::path& path, std::string& error) {
#ifdef _WIN32
    return succeeded(DeleteFileW(path.c_str()), error);
#else
    // unlink sets errno only on failure, so errno is read only in that branch.
    const std::error_code code = ::unlink(path.c_str()) == 0 ? std::error_code()
                                                               : std::error_code(errno, std::generic_category());
    return succeeded(code, error);
#endif
}

fs::path temporaryPathFor(const fs::path& target) { return common::temporaryPathFor(target, ".ravelt_tmp"); }

bool flushToDisk(const fs::path& path, std::string& error, common::IFileFlushCalls& flush) {
    const std::uint32_t code = flush.flushToDisk(path);
#ifdef _WIN32
    if (code != 0) {
        error = systemErrorText(code);
    }
    return code == 0;
#else
    // A zero code converts to an empty error_code, so success leaves error untouched.
    return succeeded(std::error_code(static_cast<int>(code), std::generic_category()), error);
#endif
}

}  // namespace ravelt::bindings
