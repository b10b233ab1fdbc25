/*
 * A fixed-size panel in tooltip colours, holding a text label and a clickable link label, hidden
 * until Toggle centres and shows it. An event filter on both labels and the panel's own release
 * handler catch clicks. A release on the link opens the download page; any other release only
 * hides the panel.
 */
#include "app/frame/promo_panel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/app_constants.h"
#include "platform/launcher.h"

namespace app {

QString PromoDownloadAddress() { return QString("http://%1/varnook/download.aspx").arg(MakerHost); }

TPromoPanel::TPromoPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("getVnPanel");
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Window and text colours come from the current palette's tooltip roles, so they follow the
    // platform style.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setFixedSize(274, 116);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(
        "This document was made with Varnook,\nthe notes organizer that keeps topics,\n"
        "links and keywords in one file.\nMake such documents of your own.",
        this);
    text_->setObjectName("Label1");
    text_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text_);
    label2_ = new QLabel("Click Here and Download Now", this);
    label2_->setObjectName("Label2");
    label2_->setAlignment(Qt::AlignCenter);
    QFont font = label2_->font();
    font.setUnderline(true);
    label2_->setFont(font);
    QPalette linkPal = label2_->palette();
    linkPal.setColor(QPalette::WindowText, Qt::blue);
    label2_->setPalette(linkPal);
    label2_->setCursor(Qt::PointingHandCursor);
    label2_->installEventFilter(this);
    layout->addWidget(label2_);
    text_->installEventFilter(this);
    hide();
}

void TPromoPanel::Toggle() {
    if (isVisible()) {
        hide();
        return;
    }
    // The panel is centred again each time it shows, so a resized parent still gets it in the
    // middle. Example: an 800 by 600 parent puts it at (263, 242).
    if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
    raise();
    show();
}

void TPromoPanel::Label2Click() {
    platform::OpenWebAddress(PromoDownloadAddress());
    hide();
}

bool TPromoPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == label2_)
            Label2Click();
        else
            hide();
        // The release is consumed so the label does nothing further with it.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Releases on the panel outside the labels hide it too.
void TPromoPanel::mouseReleaseEvent(QMouseEvent*) { hide(); }

}  // namespace app
