#pragma once
// Automatic web-address detection. The rich-edit control of this platform has none,
// so addresses are found here and marked in the document as link runs that are kept
// apart from hyperlink fields (a different character property).
//
// Recognised forms, letter case ignored for the prefix:
//   http://  https://  ftp://  file:  mailto:   followed by at least one address character
//   www.                                          followed by at least one address character
// An address starts at the beginning of the text or after a character that is not a
// letter, digit, '_' or '.', and runs to the first blank, control character or one of
// < > " ` { } | \ ^. Trailing . , ; : ! ? ' are not part of it, nor a ')' or ']' that
// has no opening partner inside the address.
#include <QString>
#include <QTextFormat>
#include <vector>

class QTextDocument;

namespace common {

struct DetectedUrl {
    int start = 0;
    int length = 0;
    bool operator==(const DetectedUrl&) const = default;
};

// Character property that marks a detected address (a bool).
inline constexpr int kDetectedUrlProperty = QTextFormat::UserProperty + 2;

// Every address in the text, in order, without overlaps.
std::vector<DetectedUrl> DetectUrls(const QString& text);

// Marks the detected addresses of the given blocks (all when to < 0) and removes
// marks that no longer cover an address. Formatting that a user sees is not touched.
// Returns the number of addresses marked.
int ApplyUrlDetection(QTextDocument* doc, int fromBlock = 0, int toBlock = -1);
// Removes every detected-address mark.
void ClearUrlDetection(QTextDocument* doc);

}  // namespace common
