#pragma once
// Conversions between the system's wide strings and the UTF-8 of files, logs and the network.

#include <optional>
#include <string>

namespace ravelt::core {

// Empty input or a failed conversion gives "". A character that cannot be encoded
// (a lone surrogate) becomes U+FFFD rather than failing the whole text.
std::string toUtf8(const std::wstring& text);

// Strict: any malformed UTF-8 gives no value. An empty text gives an empty string.
std::optional<std::wstring> fromUtf8(const std::string& text);

#ifdef _WIN32
// Strict decoding of narrow text in a Windows code page: no value for any invalid sequence.
std::optional<std::wstring> wideFromCodePage(unsigned int codePage, const std::string& text);
#endif

}  // namespace ravelt::core
