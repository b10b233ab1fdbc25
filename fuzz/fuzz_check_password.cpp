// Password check over arbitrary check-text bytes: the input is a password, a
// zero byte and the check text. Reading a key never fails other than by saying
// the password is wrong; a key that is found is written back by the same
// password into a check text that gives it again; scrambling twice restores
// text bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "topics/model/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string password = cut == std::string::npos ? input : input.substr(0, cut);
    const std::string check = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const auto key = topics::KeyFromCheckText(password, check);
    if (key) {
        const std::string again = topics::MakeCheckText(password, *key);
        if (again.empty()) std::abort();
        const auto back = topics::KeyFromCheckText(password, again);
        if (!back || *back != *key) std::abort();
    }
    // The scrambler restores any bytes up to a zero byte (a zero turns into the
    // value it is XORed with, which then stays).
    const std::string text = check.substr(0, check.find('\0'));
    std::string copy = text;
    topics::Scramble(password, reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    topics::Scramble(password, reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    if (copy != text) std::abort();
    return 0;
}
