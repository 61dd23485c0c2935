#pragma once
// Device names in log lines: each UTF-16 unit becomes one byte holding its low
// seven bits. ASCII passes unchanged; other characters become unrelated ASCII.

#include <string>
#include <string_view>

namespace ravelt::audio {

std::string sevenBitText(std::wstring_view text);

}  // namespace ravelt::audio
