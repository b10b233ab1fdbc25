// Link-command scanner and parser over arbitrary text: never crashes, and every
// listed link lies inside the input and the rewritten text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/core/link_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bit 0 of the first byte picks raw mode and the remaining bytes are the text, so a one-byte
    // input parses an empty string.
    const bool rawMode = (data[0] & 1) != 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = input;
    int limitHit = 0;
    const auto links = viewer::ParseLinks(text, rawMode, limitHit);
    if (links.size() > static_cast<size_t>(viewer::MaxLinksPerText)) std::abort();
    // The reported limit is either zero or exactly the cap.
    if (limitHit != 0 && limitHit != viewer::MaxLinksPerText) std::abort();
    // When no link is found, the rewritten text must equal the input.
    if (links.empty() && text != input) std::abort();
    for (const viewer::TLinkData& link : links) {
        // Source offsets index the input and shown offsets the rewritten text, so each is checked
        // against its own string; sourceEnd must be a valid index, at most size minus one.
        if (link.sourceStart < 0 || link.sourceEnd >= static_cast<int>(input.size())) std::abort();
        if (link.shownStart < 0 || link.shownStart + link.shownLength > static_cast<int>(text.size())) std::abort();
        std::string command, target, shown;
        int keywordLength = 0;
        // Each whole command the scanner listed must parse again on its own.
        if (!viewer::ParseLinkCommand(link.wholeCommand, command, target, shown, keywordLength)) std::abort();
    }
    int keywordLength = 0;
    // The "[~x ...]" wrapping hands the splitter a command whose remainder is arbitrary text.
    viewer::SplitLinkCommand("[~x " + input + "]", false, keywordLength);
    viewer::RemoveCharEscapes(input, "]");
    return 0;
}
