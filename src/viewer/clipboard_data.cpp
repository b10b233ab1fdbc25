/*
 * Answers a paste's questions about clipboard MIME data through a pointer the class never deletes;
 * with a null pointer every query reports nothing. The RTF reader prefers the main RTF type and
 * cuts at a zero byte. The page address comes from the first browser type that gives a non-empty
 * first line, and GetHtmlSourceUrl combines the HTML, text and address checks.
 */
#include "viewer/clipboard_data.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include "common/rich_edit_policy.h"

namespace viewer {

namespace {

// Clipboard bytes may carry a terminating zero and data after it; keeps what precedes the first
// zero, or everything when there is none.
QByteArray UpToZero(QByteArray bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return bytes;
}

// Firefox writes its address type as UTF-16; others as UTF-8.
QString DecodeAddress(const QByteArray& bytes) {
    // An even byte count with a zero byte inside is read as UTF-16 in the machine's byte order, so
    // "a" stored as 61 00 gives "a"; anything else is read as UTF-8.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.contains('\0'))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

}  // namespace

bool TClipboardData::ClipboardHasText() const {
    // Text made only of blanks counts as no text.
    return data_ && data_->hasText() && !data_->text().trimmed().isEmpty();
}

bool TClipboardData::ClipboardHasRtf() const {
    return data_ && (data_->hasFormat(QLatin1StringView(common::kRtfMimeType)) ||
                     data_->hasFormat(QLatin1StringView(common::kRtfAltMimeType)));
}

std::string TClipboardData::GetClipboardRtf() const {
    if (!ClipboardHasRtf()) return {};
    const bool main = data_->hasFormat(QLatin1StringView(common::kRtfMimeType));
    const QByteArray bytes =
        UpToZero(data_->data(QLatin1StringView(main ? common::kRtfMimeType : common::kRtfAltMimeType)));
    return bytes.toStdString();
}

QString TClipboardData::GetClipboardHtml() const { return data_ && data_->hasHtml() ? data_->html() : QString(); }

bool TClipboardData::HasPicture() const {
    if (!data_) return false;
    if (data_->hasImage()) return true;
    for (const QString& format : data_->formats())
        if (format.startsWith(QLatin1StringView("image/"))) return true;
    return false;
}

bool TClipboardData::HasFiles() const {
    if (!data_ || !data_->hasUrls()) return false;
    for (const QUrl& url : data_->urls())
        if (url.isLocalFile()) return true;
    return false;
}

bool TClipboardData::ClipboardHasTextOnly() const {
    return data_ && data_->hasText() && HasPicture() && !ClipboardHasRtf();
}

QString TClipboardData::GetClipboardWideText() const { return data_ && data_->hasText() ? data_->text() : QString(); }

QString TClipboardData::SourceUrl() const {
    if (!data_) return {};
    for (const char* type : {"text/x-moz-url-priv", "chromium/x-source-url"}) {
        if (!data_->hasFormat(QLatin1StringView(type))) continue;
        QString address = DecodeAddress(data_->data(QLatin1StringView(type)));
        // Only the part before the first line break or zero character is kept as the address; when
        // that part is empty, the next browser type is tried.
        const qsizetype end = address.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{0}]")));
        if (end >= 0) address.truncate(end);
        if (!address.isEmpty()) return address;
    }
    return {};
}

std::string GetHtmlSourceUrl(const TClipboardData& clipboard) {
    if (clipboard.GetClipboardHtml().isEmpty()) return {};
    if (!clipboard.ClipboardHasText() && !clipboard.ClipboardHasRtf()) return {};
    return clipboard.SourceUrl().toStdString();
}

}  // namespace viewer
