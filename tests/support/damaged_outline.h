#pragma once
// What the tests of a topic lost from its outline share: the outline they damage
// and the question an opening asks before empty topics take lost ones' places.
#include <string>

namespace testing_support {

// Topic text of 30 topics: T0 holding 25 topics five levels deep, then T1 to T4.
inline std::string DeepOutlineText() {
    std::string text = "Topic: T0\r\n~level: 0\r\nT0 text\r\n";
    for (int i = 0; i < 5; ++i)
        for (int level = 1; level <= 5; ++level)
            text += "Topic: L" + std::to_string(level) + "_" + std::to_string(i) + "\r\n~level: " +
                    std::to_string(level) + "\r\nx\r\n";
    for (int i = 1; i < 5; ++i) text += "Topic: T" + std::to_string(i) + "\r\n~level: 0\r\ny\r\n";
    return text;
}

inline std::string LostTopicQuestion(size_t count) {
    return "ATTENTION! There is some problem in this file. " + std::to_string(count) +
           (count == 1 ? " topic stored in it could not be found. Do you want to substitute an empty topic named "
                         "\"Lost topic\" in its place? The topics beneath it keep their places."
                       : " topics stored in it could not be found. Do you want to substitute an empty topic named "
                         "\"Lost topic\" in each place? The topics beneath them keep their places.");
}

}  // namespace testing_support
