/*
 * Keeps every call the driver made to the simulated server in separate lists behind one mutex, so
 * writers on the server and driver threads never interleave entries. Readers get copies taken
 * under the lock, so a test can inspect them while the driver keeps writing. clear empties all
 * lists and the event count under a single lock.
 */
#include "tests/fakes/steamvr_server/SimRecord.h"

namespace ravelt::tests::sim {

void SimRecord::addCreate(const CreateCall& call) {
    std::lock_guard lock(mutex);
    createCalls.push_back(call);
}

void SimRecord::addUpdate(const UpdateCall& call) {
    std::lock_guard lock(mutex);
    updateCalls.push_back(call);
}

void SimRecord::addLog(const LogLine& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
}

void SimRecord::addInterfaceRequest(const std::string& version) {
    std::lock_guard lock(mutex);
    requests.push_back(version);
}

void SimRecord::addPolledEvent() {
    std::lock_guard lock(mutex);
    ++events;
}

void SimRecord::addUnexpectedCall(const std::string& what) {
    std::lock_guard lock(mutex);
    unexpected.push_back(what);
}

std::vector<CreateCall> SimRecord::creates() const {
    std::lock_guard lock(mutex);
    return createCalls;
}

std::vector<UpdateCall> SimRecord::updates() const {
    std::lock_guard lock(mutex);
    return updateCalls;
}

std::vector<LogLine> SimRecord::logLines() const {
    std::lock_guard lock(mutex);
    return lines;
}

std::vector<std::string> SimRecord::logTexts() const {
    std::vector<std::string> texts;
    // logLines copies under the lock, and trimming works on that copy without holding it. Only one
    // trailing newline is removed: text ending in two newlines keeps one.
    for (const LogLine& line : logLines()) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> SimRecord::interfaceRequests() const {
    std::lock_guard lock(mutex);
    return requests;
}

int SimRecord::polledEvents() const {
    std::lock_guard lock(mutex);
    return events;
}

std::vector<std::string> SimRecord::unexpectedCalls() const {
    std::lock_guard lock(mutex);
    return unexpected;
}

void SimRecord::clear() {
    std::lock_guard lock(mutex);
    createCalls.clear();
    updateCalls.clear();
    lines.clear();
    requests.clear();
    events = 0;
    unexpected.clear();
}

}  // namespace ravelt::tests::sim
