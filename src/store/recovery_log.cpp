#include "store/recovery_log.h"

#include <deque>

namespace store {

namespace {

std::deque<std::string>& Log() {
    static std::deque<std::string> log;
    return log;
}

}  // namespace

void AddLogLine(const std::string& line) {
    auto& log = Log();
    // Checked before appending, so one line more than 100 survives.
    if (log.size() > 100) log.pop_front();
    log.push_back(line);
}

std::string TakeLogText() {
    auto& log = Log();
    std::string text;
    for (const auto& line : log) text += line + "\r\n";
    log.clear();
    return text;
}

}  // namespace store
