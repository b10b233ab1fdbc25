#pragma once
// The small dialog that holds a long-operation frame while a document is opened or
// topics are imported. It has no close box and Escape cannot close it; Escape
// presses the frame's Cancel when that is shown. One exists at a time.
#include <QDialog>

#include "app/longop_frame.h"

namespace app {

class TWaitForm : public QDialog {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* owner = nullptr);
    ~TWaitForm() override;

    TLongopFrame* LongopPanel() const { return longopPanel_; }
    // The wait form that exists now, or nullptr.
    static TWaitForm* Current();

public slots:
    void reject() override;

private:
    TLongopFrame* longopPanel_;
};

}  // namespace app
