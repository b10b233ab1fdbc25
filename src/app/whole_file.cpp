#include "app/whole_file.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

namespace app {

std::string WriteWholeFile(const std::string& path, std::string_view content) {
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    // Unbuffered: a write the system refuses is seen here, not lost in a flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString().toStdString();
    const auto size = static_cast<qint64>(content.size());
    if (file.write(content.data(), size) != size) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString().toStdString();
    return {};
}

}  // namespace app
