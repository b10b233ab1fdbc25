/*
 * Converts positions between the shown text and the topic text by walking the links in order,
 * skipping detected addresses, which change no text. Past a link, the offset is that link's
 * ShiftAfter, which is an absolute difference, so only the last link passed counts. Inside a link,
 * InnerShift maps the position into the command and the result is clamped to the link's span.
 */
#include "viewer/link_positions.h"

#include <algorithm>

namespace viewer {

namespace {

int InnerShift(const TLinkData& link) {
    return ShownWhole(link) ? link.sourceStart - link.shownStart : link.argStart - link.shownStart;
}

// Topic position minus shown position past the link: a command at 10..29 shown as 5 characters at
// 10 gives 30 - 15 = 15.
int ShiftAfter(const TLinkData& link) { return link.sourceEnd + 1 - (link.shownStart + link.shownLength); }

}  // namespace

int ShownToSourcePos(const TViewerLinks& links, int pos) {
    pos = std::max(pos, 0);
    int shift = 0;
    for (const TViewerLink& link : links) {
        if (link.detectedUrl) continue;
        if (link.shownStart > pos) break;
        if (link.shownStart + link.shownLength <= pos) {
            shift = ShiftAfter(link);
            continue;
        }
        return std::clamp(pos + InnerShift(link), link.sourceStart, link.sourceEnd);
    }
    return std::max(pos + shift, 0);
}

int SourceToShownPos(const TViewerLinks& links, int pos) {
    pos = std::max(pos, 0);
    int shift = 0;
    for (const TViewerLink& link : links) {
        if (link.detectedUrl) continue;
        if (pos < link.sourceStart) break;
        if (pos <= link.sourceEnd)
            return std::max(0, std::clamp(pos - InnerShift(link), link.shownStart, link.shownStart + link.shownLength));
        shift = ShiftAfter(link);
    }
    return std::max(pos - shift, 0);
}

}  // namespace viewer
