#pragma once
// The detector's short histories: filled up to their length, then overwritten oldest first.

#include <cstddef>
#include <vector>

namespace ravelt::detection {

template <typename Value>
void recordInHistory(std::vector<Value>& history, std::size_t& nextSlot, std::size_t length, Value value) {
    if (history.size() < length) {
        history.push_back(value);
        return;
    }
    history[nextSlot] = value;
    nextSlot = (nextSlot + 1) % length;
}

}  // namespace ravelt::detection
