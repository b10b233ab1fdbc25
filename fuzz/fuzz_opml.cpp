// OPML bytes to topic text, the encoding choice included: any input converts or
// gives a hint, never a crash; what is written keeps the topic-text structure, and
// after an error nothing is written. Taking the bytes (they go as they are read)
// gives the same as reading them in place.
#include <cstdint>
#include <string>

#include "app/opml_converter.h"
#include "fuzz_topic_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string out;
    topics::TTopicTextWriter writer(out);
    app::TOpmlConverter converter;
    std::string hint;
    const bool ok = converter.ConvertOpml(bytes, writer, hint);

    std::string takenOut;
    topics::TTopicTextWriter takenWriter(takenOut);
    std::string takenHint;
    const bool takenOk = app::TOpmlConverter().ConvertOpml(std::string(bytes), takenWriter, takenHint);
    fuzz_support::Check(takenOk == ok && takenOut == out && takenHint == hint);

    if (!ok) {
        fuzz_support::Check(out.empty() && !hint.empty());
        return 0;
    }
    fuzz_support::CheckTopicText(out, false);
    return 0;
}
