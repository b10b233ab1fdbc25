// The compound-file reader with the Sticky Notes walk, from memory: any input is
// read, refused or raises a compound-file error; what is read keeps the topic-text
// structure, and its only marker lines are the reader's own.
#include <cstdint>
#include <string>

#include "app/sticky_notes.h"
#include "fuzz_topic_text_check.h"
#include "platform/compound_file.h"

// libgsf's leak on a damaged directory is suppressed by its frame (lsan.supp),
// which only the slow unwinder reaches: libglib keeps no frame pointers.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string out;
    topics::TTopicTextWriter writer(out);
    app::TStickyNotesReader reader;
    try {
        if (!reader.ReadStickyNotes(bytes, writer, std::chrono::system_clock::time_point{})) return 0;
    } catch (const platform::ECompDocError&) {
        return 0;
    }
    fuzz_support::CheckTopicText(out, false, false);
    for (std::string_view line : topics::SplitTextLineViews(out)) {
        if (!line.starts_with("Topic: ")) continue;
        fuzz_support::Check(line == "Topic: How to use" || line == "Topic: Error Found" ||
                            line.starts_with("Topic: note "));
    }
    return 0;
}
