#pragma once
// The promotion panel over the viewer frame: a short text on how documents like
// the shown one are made, and a link to the download page. Any click on it, and
// any later command refresh, puts it away.
#include <QFrame>
#include <functional>

class QLabel;

namespace app {

// The page the panel's link opens, on the host the update check uses.
QString PromoDownloadAddress();

class TPromoPanel : public QFrame {
public:
    explicit TPromoPanel(QWidget* parent);

    // Shows the panel centred over its parent, or hides it when it shows.
    void Toggle();
    // The download link: opens the page and hides the panel.
    void Label2Click();
    QLabel* Label2() const { return label2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* text_ = nullptr;
    QLabel* label2_ = nullptr;
};

}  // namespace app
