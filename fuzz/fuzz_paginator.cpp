// Fuzz target for the paginator: RTF laid out on small pages. Every band on a fresh
// page advances, the job ends, and the page count stays within the lines (pictures
// and objects sit in lines) plus one.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "common/paginator.h"
#include "platform/rtf/rtf.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_paginator";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    try {
        platform::rtf::ReadRtf(input, document);
    } catch (const platform::rtf::ERtfError&) {
        return 0;
    }
    // Small pages of a size the input picks, so that pages fill up and tall lines occur.
    const int width = 60 + int(size % 7) * 40;
    const int height = 30 + int(size % 11) * 20;
    QImage page(width, height, QImage::Format_RGB32);
    page.setDotsPerMeterX(int(96 / 0.0254));
    page.setDotsPerMeterY(int(96 / 0.0254));
    const common::TPaginator paginator(document, &page, width);
    const int lines = paginator.LineCount();
    int pages = 1;
    int line = 0;
    double y = 0;
    QPainter painter(&page);
    while (line < lines) {
        const bool fresh = y == 0;
        const common::TPrintBand band = paginator.TakeBand(line, height - y, fresh);
        if (band.next < line || band.end > lines || band.next > lines) std::abort();
        if (fresh && band.next == line) std::abort();  // no progress on a fresh page
        if (!band.Empty()) {
            if (!fresh && band.height > height - y) std::abort();  // a band overflows its page
            paginator.DrawBand(painter, band, QPointF(0, y), QRectF(0, y, width, height - y));
        }
        y += band.height;
        line = band.next;
        if (line < lines) {
            ++pages;
            y = 0;
        }
        if (pages > lines + 1) std::abort();
    }
    return 0;
}
