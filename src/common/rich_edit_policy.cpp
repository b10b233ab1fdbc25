/*
 * Decides what a drop or paste into the rich edit does. DescribeMimeData turns a QMimeData into an
 * OfferedData summary, and DecideDrop maps that summary and the editor's state to one DropAction
 * through ordered checks, where an earlier match wins. Tree-node drags carry a token built from a
 * process-wide random value and a serial. NewTreeNodeMimeData starts each drag, and
 * TreeNodeDragSource returns the source only when the data carries the latest token.
 */
#include "common/rich_edit_policy.h"

#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

namespace common {

DropAction DecideDrop(const OfferedData& data, const EditorState& state) {
    // This is checked first, so objects are refused before any file handling.
    if (state.insert && state.refuseObjects && (data.embeddedObject || data.rtfHasObjects))
        return DropAction::RefuseObjectNotice;

    if (!data.files.isEmpty()) {
        // A single file whose path contains "TEMPORARY INTERNET", in any case, skips file handling
        // and goes on to the later checks.
        const bool fromBrowserCache =
            data.files.size() == 1 && data.files.front().toUpper().contains(QStringLiteral("TEMPORARY INTERNET"));
        if (!fromBrowserCache) {
            // A file drop is refused unless it is a paste, or Ctrl is held while plain-text paste
            // is off.
            if (!(state.ctrlDown && !state.plainTextPaste) && state.operation != DataOperation::Paste)
                return DropAction::Refuse;
            if (!state.insert) return DropAction::Accept;
            return data.files.size() > 1 ? DropAction::AskThenInsertFiles : DropAction::InsertFiles;
        }
    }

    if (data.treeNodes && data.treeNodesFromThisProcess && state.operation == DataOperation::Drop)
        return DropAction::TreeDrop;

    if (!state.insert) return DropAction::Accept;

    // This is tested before the picture refusal, so text offered along with a bitmap and no RTF is
    // still inserted.
    if (data.bitmap && data.text && !data.rtf && !data.plainText.isEmpty()) return DropAction::InsertUnicodeText;

    if (state.refuseObjects && data.bitmap) return DropAction::RefuseObjectNotice;

    if (!data.text && state.plainTextPaste) return DropAction::Refuse;

    const qint64 limit = state.maxLength > 0 ? state.maxLength : kDefaultTextLimit;
    // When maxLength is 0 or less, kDefaultTextLimit applies. For example, with a text length of
    // 100, 50 offered characters and a maxLength of 120, the total of 150 is refused.
    if (qint64(data.plainText.size()) + state.textLength > limit) return DropAction::RefuseMaxText;

    if (state.plainTextPaste && !data.plainText.isEmpty() && data.rtf) return DropAction::InsertPlainText;

    return DropAction::Accept;
}

OfferedData DescribeMimeData(const QMimeData* mime) {
    OfferedData data;
    if (!mime) return data;
    for (const char* type : {kRtfMimeType, kRtfAltMimeType}) {
        if (!mime->hasFormat(QLatin1StringView(type))) continue;
        data.rtf = true;
        const QByteArray rtf = mime->data(QLatin1StringView(type));
        // Objects are detected by a plain substring search of the RTF bytes.
        data.rtfHasObjects = rtf.contains("{\\object") || rtf.contains("{\\pict");
        break;
    }
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) data.files << url.toLocalFile();
    }
    data.treeNodes = mime->hasFormat(QLatin1StringView(kTreeNodeMimeType));
    data.treeNodesFromThisProcess = data.treeNodes && TreeNodeDragSource(mime) != nullptr;
    data.bitmap = mime->hasImage();
    if (!data.bitmap) {
        for (const QString& format : mime->formats())
            if (format.startsWith(QLatin1StringView("image/"))) data.bitmap = true;
    }
    data.text = mime->hasText();
    if (data.text) data.plainText = mime->text();
    return data;
}

QString DropManyFilesQuestion() {
    return QStringLiteral(
        "Do you want to proceed and drop these files as OLE objects? This is generally not recommended as the note "
        "may become too large and painfully slow to save and view. Also, all JPEGs will be reduced in quality to "
        "save space.");
}

namespace {

struct TreeDrag {
    QByteArray processToken;
    quint64 serial = 0;
    QPointer<QObject> source;
};

TreeDrag& CurrentTreeDrag() {
    static TreeDrag drag = [] {
        TreeDrag d;
        // The token is made once, on first use, from four random 32-bit values in hex.
        for (int i = 0; i < 4; ++i) d.processToken += QByteArray::number(QRandomGenerator::system()->generate(), 16);
        return d;
    }();
    return drag;
}

QByteArray TokenFor(const TreeDrag& drag) { return drag.processToken + ':' + QByteArray::number(drag.serial); }

}  // namespace

QMimeData* NewTreeNodeMimeData(QObject* sourceTree) {
    TreeDrag& drag = CurrentTreeDrag();
    // Raising the serial makes the data of older drags stop matching. The QPointer becomes null if
    // the source tree is destroyed.
    ++drag.serial;
    drag.source = sourceTree;
    auto* mime = new QMimeData;
    mime->setData(QLatin1StringView(kTreeNodeMimeType), TokenFor(drag));
    return mime;
}

QObject* TreeNodeDragSource(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QLatin1StringView(kTreeNodeMimeType))) return nullptr;
    const TreeDrag& drag = CurrentTreeDrag();
    // A serial of 0 means no drag has started yet in this process.
    if (drag.serial == 0 || mime->data(QLatin1StringView(kTreeNodeMimeType)) != TokenFor(drag)) return nullptr;
    return drag.source.data();
}

}  // namespace common
