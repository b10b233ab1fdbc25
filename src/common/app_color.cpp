/*
 * Returns one function-static, default-constructed scheme to every caller; TMyAppColor only stores
 * its property.
 */
#include "common/app_color.h"

namespace common {

AppColorScheme& AppColors() {
    static AppColorScheme scheme;
    return scheme;
}

bool AppColorSchemeAvailable() { return false; }

TMyAppColor::TMyAppColor(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("MyAppColor1")); }

}  // namespace common
