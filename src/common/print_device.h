#pragma once
// Where a print job draws: the printer, the preview's page recorder, or a test's
// recording device. A job calls BeginDoc, draws on Canvas, calls NewPage between
// pages and EndDoc at the end (Abort instead when it fails). Coordinates are device
// pixels with the origin at the printable area's top left corner.
#include <QPainter>
#include <QSize>
#include <QString>

#include "platform/core/exception.h"

class QPrinter;

namespace common {

// A device that could not begin, turn a page or end: the message says which.
class EPrintDeviceError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TPrintDevice {
public:
    virtual ~TPrintDevice() = default;

    // The printer's name, or the output file's name when printing to a file.
    virtual QString Name() const = 0;
    virtual bool IsPrinter() const { return false; }
    // Raise EPrintDeviceError when the device refuses.
    virtual void BeginDoc(const QString& title) = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Drops the job where the device can; always leaves the device idle.
    virtual void Abort() = 0;
    // Valid between BeginDoc and EndDoc.
    virtual QPainter& Canvas() = 0;

    virtual int PpiX() const = 0;
    virtual int PpiY() const = 0;
    // The printable area in device pixels.
    virtual QSize PageSize() const = 0;
    // The device text is laid out against: it reports the printer's metrics, also
    // while pages are only recorded.
    virtual QPaintDevice* LayoutDevice() = 0;
};

// The platform's printer, or a PDF file through it.
class TPrinterDevice : public TPrintDevice {
public:
    explicit TPrinterDevice(QPrinter& printer) : printer_(printer) {}
    ~TPrinterDevice() override;

    QString Name() const override;
    bool IsPrinter() const override { return true; }
    void BeginDoc(const QString& title) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    QPainter& Canvas() override { return painter_; }
    int PpiX() const override;
    int PpiY() const override;
    QSize PageSize() const override;
    QPaintDevice* LayoutDevice() override;

private:
    QPrinter& printer_;
    QPainter painter_;
};

// Printing to a PDF file adds no margin of its own; printers keep their hardware
// minimum. Call before the job begins.
void PrepareForJob(QPrinter& printer);

}  // namespace common
