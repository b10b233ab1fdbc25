/*
 * Prints the control's document on a printer, making a high-resolution one for this call when none
 * is given. A paginator lays the lines out at page width, and each band taken from it fills one
 * page. The device's document is ended once all lines are drawn; on any exception it is aborted
 * and the exception rethrown.
 */
#include <QPrinter>
#include <memory>

#include "common/paginator.h"
#include "common/print_device.h"
#include "common/rich_edit.h"

namespace common {

void TMyRxCustomRichEdit::Print(const QString& caption, QPrinter* printer) {
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    TPrinterDevice device(*printer);
    device.BeginDoc(caption);
    try {
        const QSize page = device.PageSize();
        const TPaginator paginator(*document(), device.LayoutDevice(), page.width(), false);
        const QRectF body(0, 0, page.width(), page.height());
        int line = 0;
        while (line < paginator.LineCount()) {
            // Every band on a fresh page advances, so the job always ends.
            const TPrintBand band = paginator.TakeBand(line, page.height(), true);
            paginator.DrawBand(device.Canvas(), band, QPointF(0, 0), body);
            line = band.next;
            // A new page starts only while lines remain, so no blank page follows the last band.
            if (line < paginator.LineCount()) device.NewPage();
        }
        device.EndDoc();
    } catch (...) {
        device.Abort();
        throw;
    }
}

}  // namespace common
