// Older-format reader over arbitrary bytes: the document is the input after its
// first byte; when that byte is odd, the last 838 bytes (or all there are) also
// go to the header copy. Every topic's text is read; nothing is ever longer
// than the file, and a key-ordered list keeps every topic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_scratch_file.h"
#include "platform/core/ui_port.h"
#include "store/vkn_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withCopy = (data[0] & 1) != 0;
    const uint8_t* doc = data + 1;
    const size_t docSize = size - 1;
    if (!FuzzWriteScratch(doc, docSize)) return 0;
    const std::string copyName = store::TVKNFile::HeaderCopyName(FuzzScratchPath());
    if (withCopy) {
        const size_t n = docSize < 838 ? docSize : 838;
        FILE* f = std::fopen(copyName.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(doc + docSize - n, 1, n, f);
        std::fclose(f);
    } else {
        ::unlink(copyName.c_str());
    }
    store::TVKNFile reader(FuzzScratchPath());
    reader.Quiet = true;
    const auto topics = reader.ReadTopics();
    if (topics) {
        size_t nameBytes = 0;
        for (const auto& t : *topics) {
            nameBytes += t.name.size();
            if (t.name.empty()) std::abort();
            if (reader.ReadTopicText(t.position).size() > docSize) std::abort();
        }
        if (nameBytes > docSize) std::abort();
        if (reader.ChangedToSequence && reader.OrderFlag() != 0xFFFF) std::abort();
    } else if (reader.LastError.empty()) {
        std::abort();
    }
    if (topics && (reader.HeaderText.size() > 41 || reader.FontName.size() > 32)) std::abort();
    if (withCopy) ::unlink(copyName.c_str());
    return 0;
}
