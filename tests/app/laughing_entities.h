#pragma once
// An OPML document type whose entity &l9; would grow to 10^9 copies of "lol" if a
// reader expanded it; the readers must refuse it instead.
#include <string>

namespace app {

inline std::string LaughingDoctype() {
    std::string dtd = "<!DOCTYPE opml [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

}  // namespace app
