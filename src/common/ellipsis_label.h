#pragma once
// A label that shortens its caption with "..." when it does not fit: in the middle
// of a path, keeping the file name after the last separator, or at the end.
#include <QLabel>

class QFontMetrics;

namespace common {

enum class TNvUOWNEllipsedStyle { elNoEllipses = 0, elAtMiddle = 1, elAtEnd = 2 };

// The caption as the label shows it in `width` pixels.
QString EllipsizeCaption(const QString& text, TNvUOWNEllipsedStyle style, const QFontMetrics& metrics, int width);

class TNvUOWNEllipsedStaticText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int captionEllipseStyle READ captionEllipseStyleValue WRITE setCaptionEllipseStyleValue STORED true)
public:
    explicit TNvUOWNEllipsedStaticText(QWidget* parent = nullptr);

    TNvUOWNEllipsedStyle captionEllipseStyle() const { return style_; }
    void setCaptionEllipseStyle(TNvUOWNEllipsedStyle style);

    // The caption as currently painted.
    QString displayedText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int captionEllipseStyleValue() const { return static_cast<int>(style_); }
    void setCaptionEllipseStyleValue(int value) { setCaptionEllipseStyle(static_cast<TNvUOWNEllipsedStyle>(value)); }

    TNvUOWNEllipsedStyle style_ = TNvUOWNEllipsedStyle::elAtMiddle;
};

}  // namespace common
