/*
 * Converts between wide strings and UTF-8. On Windows both directions use the system conversion
 * calls in two passes: one sizes the output and one fills it. Elsewhere wide strings hold UTF-32,
 * and a small encoder and a strict decoder do the work. Encoding never fails, because it replaces
 * values that are not scalar values; decoding gives no value at the first malformed sequence.
 */
#include "common/Utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>

namespace ravelt::core {

#ifdef _WIN32

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int wideLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    // A failed sizing pass gives an empty string, the same result as empty input.
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::optional<std::wstring> wideFromCodePage(unsigned int codePage, const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int narrowLength = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes any invalid byte sequence fail the call instead of being
    // replaced, so the strictness comes from the system.
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), narrowLength, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // The filling pass must produce exactly the sized length; any other count is treated as
    // invalid input.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), narrowLength, wide.data(), length) !=
        length) {
        return std::nullopt;
    }
    return wide;
}

std::optional<std::wstring> fromUtf8(const std::string& text) { return wideFromCodePage(CP_UTF8, text); }

#else

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Picks the shortest form by range. For U+00E9, c >> 6 is 3, giving 0xC3, and c & 0x3F is 0x29,
// giving 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one sequence starting at text[i]; advances i. No value for malformed input.
std::optional<char32_t> decodeOne(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int trailing = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        trailing = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        trailing = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        trailing = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < trailing; ++k) {
        if (i >= text.size()) {
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(text[i++]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80. Values past
    // U+10FFFF are rejected, and so are surrogates such as 0xED 0xA0 0x80, which is U+D800.
    if (c < minimum || c > 0x10FFFF || isSurrogate(c)) {
        return std::nullopt;
    }
    return c;
}

}  // namespace

// Wide strings are UTF-32 here; values that are no Unicode scalar value are
// replaced, as the Windows conversion does with lone surrogates.
std::string toUtf8(const std::wstring& text) {
    std::string utf8;
    // Each wide character yields at least one byte, so the input size is a lower bound.
    utf8.reserve(text.size());
    for (const wchar_t w : text) {
        // Going through uint32_t turns a negative wchar_t into a value above 0x10FFFF, which is
        // then replaced.
        const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
        appendUtf8(utf8, (c > 0x10FFFF || isSurrogate(c)) ? kReplacement : c);
    }
    return utf8;
}

std::optional<std::wstring> fromUtf8(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = decodeOne(text, i);
        if (!c) {
            return std::nullopt;
        }
        wide.push_back(static_cast<wchar_t>(*c));
    }
    return wide;
}

#endif

}  // namespace ravelt::core
