#pragma once
// Paths and the other strings the system hands out (file and folder names, font
// families) <-> QString. They are the file system's bytes (QFile::encodeName), never
// a document's code page: platform/codepage is for text stored in a document only.
#include <QString>
#include <string>
#include <string_view>

namespace platform {

// A path as the file system holds it, for the screen.
QString PathToQString(std::string_view path);
// A path the user or a dialog gave, as the file system takes it.
std::string PathFromQString(const QString& path);
// A path inside a message of the UiPort (messages are UTF-8).
std::string PathForMessage(std::string_view path);

}  // namespace platform
