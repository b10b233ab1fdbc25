/*
 * Answers paste-time questions about the system clipboard by reading its current MIME data on each
 * call, without keeping any state. RTF is taken from whichever of the two RTF MIME types is found
 * first, with kRtfMimeType checked before kRtfAltMimeType. Byte results are cut at the first NUL,
 * and a missing clipboard or format gives an empty result. LargestPictSize estimates picture sizes
 * from RTF text line by line.
 */
#include "common/rich_edit_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "common/rich_edit_policy.h"

namespace common {
namespace {

const QMimeData* Clipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A null clipboard gives a null pointer, and every caller checks for it.
    return clipboard ? clipboard->mimeData() : nullptr;
}

QByteArray UpToNul(QByteArray bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    return bytes;
}

QByteArray RtfOf(const QMimeData* data) {
    if (!data) return {};
    for (const char* type : {kRtfMimeType, kRtfAltMimeType})
        if (data->hasFormat(QLatin1StringView(type))) return UpToNul(data->data(QLatin1StringView(type)));
    return {};
}

bool HasRtf(const QMimeData* data) {
    return data && (data->hasFormat(QLatin1StringView(kRtfMimeType)) ||
                    data->hasFormat(QLatin1StringView(kRtfAltMimeType)));
}

}  // namespace

bool ClipboardHasRtf() { return HasRtf(Clipboard()); }

QByteArray GetClipboardRtf() { return RtfOf(Clipboard()); }

QByteArray GetClipboardFormatText(const QString& formatName) {
    const QMimeData* data = Clipboard();
    if (!data) return {};
    if (formatName == QLatin1StringView("Rich Text Format")) return RtfOf(data);
    if (formatName == QLatin1StringView("HTML Format"))
        return data->hasHtml() ? UpToNul(data->html().toUtf8()) : QByteArray();
    if (formatName == QLatin1StringView("UniformResourceLocator")) {
        const QList<QUrl> urls = data->urls();
        // Only the first URL is returned, in its percent-encoded form.
        return urls.isEmpty() ? QByteArray() : urls.front().toEncoded();
    }
    // Any other name is looked up as a MIME type, and a format that is absent gives empty bytes.
    return UpToNul(data->data(formatName));
}

bool ClipboardHasText() {
    const QMimeData* data = Clipboard();
    return data && data->hasText() && !data->text().trimmed().isEmpty();
}

bool ClipboardHasTextOnly() {
    const QMimeData* data = Clipboard();
    return data && data->hasText() && data->hasImage() && !HasRtf(data);
}

int LargestPictSize(const QByteArray& rtf) {
    int largest = 0;
    int size = 0;
    bool inPicture = false;
    QByteArray text = rtf;
    // CR LF and lone CR are turned into LF first, so that the line lengths do not count line-end
    // characters.
    text.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray& line : text.split('\n')) {
        if (!inPicture) {
            const qsizetype start = line.indexOf("{\\pict");
            if (start < 0) continue;
            inPicture = true;
            size = int(line.size() - start);
            continue;
        }
        const qsizetype close = line.indexOf('}');
        if (close < 0) {
            size += int(line.size());
            continue;
        }
        size += int(close) + 1;
        inPicture = false;
        largest = std::max(largest, size);
    }
    // Each byte of picture data takes two hex digits, so the length is halved with truncation. For
    // example, a 10-character start line plus a 20-character line plus "ab}" gives 33, which
    // returns 16.
    return largest / 2;
}

}  // namespace common
