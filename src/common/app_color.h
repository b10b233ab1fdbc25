#pragma once
// The colour-scheme component every dialog carries. No colour scheme is available
// in this program, so it leaves the dialogs' own colours alone.
#include <QColor>
#include <QObject>

namespace common {

struct AppColorScheme {
    bool useAppColors = false;
    // Unset (invalid) while no scheme exists.
    QColor formColor, windowColor, selectionColor, panelColor, gradientColor1, gradientColor2;
};
AppColorScheme& AppColors();

// Always false: the about box reports it, the print preview reads useAppColors.
bool AppColorSchemeAvailable();

class TMyAppColor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool operateonfirstshow READ operateonfirstshow WRITE setOperateonfirstshow)
public:
    explicit TMyAppColor(QObject* owner = nullptr);
    bool operateonfirstshow() const { return operateOnFirstShow_; }
    void setOperateonfirstshow(bool value) { operateOnFirstShow_ = value; }

private:
    bool operateOnFirstShow_ = false;
};

}  // namespace common
