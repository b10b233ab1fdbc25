/*
 * Gives the command and tree pictures: the desktop theme's icon, else the compiled-in SVG of the
 * same name.
 */
#include "app/image_lists.h"

#include <QString>

namespace app {

QIcon ThemeImage(const char* name) {
    const QString theme = QString::fromLatin1(name);
    return QIcon::fromTheme(theme, QIcon(QStringLiteral(":/icons/") + theme + QStringLiteral(".svg")));
}

const std::vector<const char*>& ImageNames() {
    // Built on the first call and kept for the rest of the run.
    static const std::vector<const char*> names{
        "application-exit", "document-open",  "document-print",  "edit-copy",      "edit-select-all",
        "go-down",          "go-next",        "go-previous",     "go-up",          "help-about",
        "help-contents",    "insert-link",    "list-add",        "list-remove",    "text-x-generic",
        "text-x-script",    "view-fullscreen", "view-list-tree", "view-restore",   "zoom-in",
        "zoom-original",    "zoom-out"};
    return names;
}

std::vector<QIcon> TopicListImages() {
    // This order gives the tree's image indices: 0 topic, 1 "~~" name, 2 link.
    return {ThemeImage("text-x-generic"), ThemeImage("text-x-script"), ThemeImage("insert-link")};
}

}  // namespace app
