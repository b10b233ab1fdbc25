#pragma once
// What the base rich edit does with data that is dropped on it or pasted into it.
// The decision is a pure function over a description of the offered data, so it can
// be tested without a clipboard or a drag. The platform's clipboard formats map to
// MIME types as follows:
//   "Rich Text Format"            text/rtf, application/rtf
//   CF_UNICODETEXT, CF_TEXT       text/plain
//   CF_HDROP                      text/uri-list (local files only)
//   CF_DIB, pictures              image/*
//   tree nodes                    kTreeNodeMimeType (this process only)
// HTML is never inserted as HTML; data that offers nothing else is refused.
#include <QString>
#include <QStringList>

class QMimeData;
class QObject;

namespace common {

inline constexpr const char* kRtfMimeType = "text/rtf";
inline constexpr const char* kRtfAltMimeType = "application/rtf";
inline constexpr const char* kTreeNodeMimeType = "application/x-tessaly-tree-nodes";

enum class DataOperation { Paste, Drop };

struct OfferedData {
    bool embeddedObject = false;  // an OLE object; never offered on this platform
    bool rtf = false;
    bool rtfHasObjects = false;   // the RTF holds "{\object" or "{\pict"
    QStringList files;            // local files of the file list
    bool treeNodes = false;
    bool treeNodesFromThisProcess = false;
    bool bitmap = false;
    bool text = false;
    QString plainText;
};

struct EditorState {
    DataOperation operation = DataOperation::Paste;
    bool insert = false;  // false while only asking whether data could be accepted
    bool ctrlDown = false;
    bool plainTextPaste = false;
    bool refuseObjects = false;
    int maxLength = 0;  // 0: the platform's limit
    int textLength = 0;
};

enum class DropAction {
    Accept,              // the control inserts the data in its best form
    Refuse,              // nothing is inserted
    RefuseObjectNotice,  // refused; the parent is told that an object was refused
    RefuseMaxText,       // refused; the parent is told that the text limit was reached
    InsertFiles,         // each file in order, pictures as pictures
    AskThenInsertFiles,  // several files: confirm first
    TreeDrop,            // focus the control; on insert run its tree-drop event
    InsertUnicodeText,   // the text replaces the selection
    InsertPlainText,     // the text replaces the selection (text-only editor given RTF)
};

inline constexpr int kDefaultTextLimit = 0xFFFFFF;

DropAction DecideDrop(const OfferedData& data, const EditorState& state);

// The description of Qt MIME data.
OfferedData DescribeMimeData(const QMimeData* data);

// The question asked before several files are dropped.
QString DropManyFilesQuestion();

// Tree-node drags: the source tree registers itself and gets MIME data that names
// only a token of this process; a drop resolves the token back to the source. Data
// from another process (or an older drag) resolves to nothing.
QMimeData* NewTreeNodeMimeData(QObject* sourceTree);
QObject* TreeNodeDragSource(const QMimeData* data);

}  // namespace common
