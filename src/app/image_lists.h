#pragma once
// The pictures of the viewer's commands and of its topic tree: the desktop icon
// theme's picture when it has one by that name, else our own drawing of it,
// compiled in as a resource (":/icons/NAME.svg").
#include <QIcon>
#include <vector>

namespace app {

QIcon ThemeImage(const char* name);

// Every picture name the commands and the tree use.
const std::vector<const char*>& ImageNames();

// The topic tree's images by the index the frame gives a node: 0 a topic, 1 a
// name starting with "~~" that is no link, 2 a link topic.
std::vector<QIcon> TopicListImages();

}  // namespace app
