/*
 * Converts between file-system byte paths and QString through QFile's name encoding;
 * PathForMessage re-encodes that QString as UTF-8 for UiPort messages.
 */
#include "platform/path_text.h"

#include <QFile>

namespace platform {

QString PathToQString(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromQString(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string PathForMessage(std::string_view path) { return PathToQString(path).toStdString(); }

}  // namespace platform
