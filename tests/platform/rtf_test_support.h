#pragma once
// Helpers shared by the RTF tests: fixture loading and document inspection.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>
#include <vector>

#include "platform/rtf/rtf.h"

namespace rtf_test {

inline QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(TESSALY_TESTDATA "/rtf/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline std::unique_ptr<QTextDocument> Read(const QByteArray& rtf) {
    auto document = std::make_unique<QTextDocument>();
    platform::rtf::ReadRtf(rtf, *document);
    return document;
}

// The fragments of the document in order (each with its text and format).
inline std::vector<QTextFragment> Fragments(const QTextDocument& document) {
    std::vector<QTextFragment> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) out.push_back(it.fragment());
    }
    return out;
}

// The fragment whose text is the given text, else the first that contains it.
inline QTextFragment FragmentWith(const QTextDocument& document, const QString& text) {
    for (const QTextFragment& f : Fragments(document)) {
        if (f.text() == text) return f;
    }
    for (const QTextFragment& f : Fragments(document)) {
        if (f.text().contains(text)) return f;
    }
    return {};
}

inline std::vector<QTextImageFormat> Images(const QTextDocument& document) {
    std::vector<QTextImageFormat> out;
    for (const QTextFragment& f : Fragments(document)) {
        if (f.charFormat().isImageFormat()) out.push_back(f.charFormat().toImageFormat());
    }
    return out;
}

}  // namespace rtf_test
