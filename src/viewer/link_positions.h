#pragma once
// The links of a shown topic and the conversion between positions in the shown text
// (each link command replaced by its shown text) and in the topic text. Positions are
// QTextDocument positions of the two texts.
#include <vector>

#include "viewer/core/link_commands.h"

namespace viewer {

struct TViewerLink : TLinkData {
    // A web address found by detection: it changes no text and conversions pass over it.
    bool detectedUrl = false;
};

using TViewerLinks = std::vector<TViewerLink>;

// A link that occupies in the shown text exactly what it occupies in the topic text
// (HTML, ENTRY, INSERT, raw mode, commands inside fields).
inline bool ShownWhole(const TLinkData& link) { return link.shownLength == link.sourceEnd - link.sourceStart + 1; }

// Shown to topic text. A position inside a link maps into its command; never negative.
int ShownToSourcePos(const TViewerLinks& links, int pos);
// Topic text to shown. A position inside a command maps into its shown text, clamped to
// the link; never negative.
int SourceToShownPos(const TViewerLinks& links, int pos);

}  // namespace viewer
