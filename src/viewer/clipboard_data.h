#pragma once
// What the paste reads from the clipboard, over Qt's MIME types: text (text/plain),
// rich text (text/rtf, application/rtf), HTML (text/html), pictures (image/*), files
// (text/uri-list with local files) and the page address that a browser adds beside
// copied HTML (text/x-moz-url-priv, chromium/x-source-url).
#include <QByteArray>
#include <QString>
#include <string>

class QMimeData;

namespace viewer {

class TClipboardData {
public:
    explicit TClipboardData(const QMimeData* data) : data_(data) {}

    bool ClipboardHasText() const;  // non-blank text
    bool ClipboardHasRtf() const;
    std::string GetClipboardRtf() const;  // up to a terminating zero
    QString GetClipboardHtml() const;
    bool HasPicture() const;
    bool HasFiles() const;
    // Text and a picture without rich text: pasted as text.
    bool ClipboardHasTextOnly() const;
    // The Unicode text; when blank, nothing better is offered here.
    QString GetClipboardWideText() const;
    // The browser's address of the copied page; empty when none is offered.
    QString SourceUrl() const;

private:
    const QMimeData* data_;
};

// The page address when the clipboard holds HTML from a web page together with text or
// rich text; else empty (the clipboard then counts as not from a web page).
std::string GetHtmlSourceUrl(const TClipboardData& clipboard);

}  // namespace viewer
