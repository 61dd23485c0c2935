#include "driver/TapQueue.h"

namespace ravelt::driver {

void TapQueue::push() {
    std::lock_guard lock(mutex);
    if (commands.size() >= kCapacity) {
        commands.pop_front();
    }
    commands.push_back(TapCommand{});
}

bool TapQueue::tryPop() {
    std::lock_guard lock(mutex);
    if (commands.empty()) {
        return false;
    }
    commands.pop_front();
    return true;
}

std::size_t TapQueue::size() const {
    std::lock_guard lock(mutex);
    return commands.size();
}

}  // namespace ravelt::driver
