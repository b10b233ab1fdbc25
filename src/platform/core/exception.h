#pragma once
// The one base of every exception this program raises. Each unit derives its own
// classes from it and gives them the exact messages users see.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
    // Shown where it arose; whoever catches it later does not show it again.
    void MarkTold() const { told_ = true; }
    bool Told() const { return told_; }

private:
    mutable bool told_ = false;
};

// A long operation cancelled by the user; handlers end silently after their warning.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    explicit EAbort(const std::string& message) : Exception(message) {}
};

}  // namespace platform
