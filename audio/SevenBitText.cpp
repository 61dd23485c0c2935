/*
 * Narrows text by keeping each UTF-16 unit's low seven bits, one byte per unit.
 */
#include "audio/SevenBitText.h"

namespace ravelt::audio {

std::string sevenBitText(std::wstring_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t unit : text) narrow.push_back(static_cast<char>(static_cast<unsigned>(unit) & 0x7Fu));
    return narrow;
}

}  // namespace ravelt::audio
