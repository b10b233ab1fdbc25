#pragma once
// The process-wide recovery log: repair steps append lines, a repair report takes
// the whole text out. It keeps at most 101 lines, dropping the oldest first.
#include <string>

namespace store {

void AddLogLine(const std::string& line);
// Every line followed by CR LF; the log is empty afterwards.
std::string TakeLogText();

}  // namespace store
