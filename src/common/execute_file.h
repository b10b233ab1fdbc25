#pragma once
// Opening a file, folder or web address, or starting a program, always through the
// launcher with an argument list.
#include <QString>
#include <QStringList>

#include "platform/launcher.h"

namespace common {

// A web address opens in the browser. Without parameters a file or folder (relative
// names taken from `folder`) opens with its associated program; with parameters
// `file` is a program started with them, in `folder`.
platform::LaunchResult ExecuteFile(const QString& file, const QStringList& parameters = {}, const QString& folder = {});

}  // namespace common
