#pragma once
// Named texts compiled into the program ("SEARCHHELPRTF", "readonlyrecover").
// The unit that owns a text registers it at start-up; names are compared ASCII
// case-insensitively.
#include <string>

#include "platform/core/exception.h"

namespace common {

class EResNotFound : public platform::Exception {
public:
    explicit EResNotFound(const std::string& name) : platform::Exception("Resource " + name + " not found") {}
};

void RegisterResourceText(const std::string& name, const std::string& text);
// The text, with CR LF after every line. Raises EResNotFound for an unknown name.
std::string GetResourceText(const std::string& name);

}  // namespace common
