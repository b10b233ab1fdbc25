#pragma once
// Clipboard tests of the base rich edit that the paste code uses. The platform's
// format names map to MIME types as in rich_edit_policy.h; other names are taken as
// MIME types themselves.
#include <QByteArray>
#include <QString>

namespace common {

// The clipboard holds RTF ("Rich Text Format").
bool ClipboardHasRtf();
// The clipboard's RTF up to its first NUL; empty when there is none.
QByteArray GetClipboardRtf();
// The clipboard data of a format, by the platform's name ("Rich Text Format",
// "HTML Format", "UniformResourceLocator") or a MIME type, up to its first NUL.
QByteArray GetClipboardFormatText(const QString& formatName);
// The clipboard's text, trimmed of blanks, is not empty.
bool ClipboardHasText();
// The clipboard has text and a picture and no RTF.
bool ClipboardHasTextOnly();

// The byte count of the largest picture in RTF text, from the length of its hex
// digits: a picture starts on a line holding "{\pict" (counted from there to the line
// end), every following line adds its length, and the line holding "}" adds the
// characters up to and including it. A picture that never ends is not counted.
int LargestPictSize(const QByteArray& rtf);

}  // namespace common
