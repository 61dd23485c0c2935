#pragma once
// Packet bytes in memory order, from samples of any plain type.

#include <cstdint>
#include <cstring>
#include <vector>

namespace ravelt::tests {

template <typename T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace ravelt::tests
