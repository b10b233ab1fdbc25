/*
 * Implements the destinations that receive a group's content from the reader. The font table fills
 * the reader's font entries with names and code pages, and the colour table appends colours. The
 * picture destination collects hex or \bin data and picture words, then inserts an image format
 * when its group closes. The object destination closes a kept object, inserting a mark when its
 * result showed nothing. The reader calls Word for the words it passes on, Text, RawBytes or
 * Binary for content, NestedGroupEnded for inner groups and Finish for the owning group.
 * HyperlinkTarget turns a field instruction into the link target that the reader attaches to the
 * field's result.
 */
#include "platform/rtf/rtf_destinations.h"

#include <QTextImageFormat>

#include <algorithm>
#include <vector>

#include "platform/codepage.h"

namespace platform::rtf {

// A \fcharset or \cpg seen for the current entry decides how its name bytes decode; with neither,
// the reader's current code page applies.
int FontTableDestination::CodePage(const Reader& reader) const {
    return codePage_ != 0 ? codePage_ : reader.CurrentCodePage();
}

// A semicolon ends an entry. Text seen while no \f number is pending (font_ < 0) is dropped, such
// as text after a semicolon.
void FontTableDestination::Text(Reader& reader, const QString& text) {
    for (QChar c : text) {
        if (c == u';') {
            Commit(reader);
        } else if (font_ >= 0) {
            name_ += c;
        }
    }
}

// \f first commits the entry in progress, so entries without a semicolon are still stored. Each \f
// starts with no code page of its own.
bool FontTableDestination::Word(Reader& reader, const WordInfo& info, const Token& token) {
    if (info.word == Word::F) {
        Commit(reader);
        font_ = token.param;
        codePage_ = 0;
        return true;
    }
    if (info.word == Word::FCharset) {
        codePage_ = CodePageOfCharset(token.param);
        return true;
    }
    if (info.word == Word::Cpg) {
        codePage_ = token.param;
        return true;
    }
    return false;
}

// Stores the collected name, without control characters and surrounding spaces, and the code page
// into the reader's entry for font_. It then resets, so text without a new \f is ignored.
void FontTableDestination::Commit(Reader& reader) {
    if (font_ >= 0) {
        FontEntry& entry = reader.fonts()[font_];
        // Control characters are no part of a name (and cannot be written back).
        name_.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        entry.name = name_.trimmed();
        entry.codePage = codePage_;
    }
    font_ = -1;
    codePage_ = 0;
    name_.clear();
}

void ColorTableDestination::Text(Reader& reader, const QString& text) {
    for (QChar c : text) {
        if (c != u';') continue;
        // Each semicolon appends one colour. An entry with no \red, \green or \blue gives an
        // invalid QColor, which BuildFormat treats as the automatic colour. Example:
        // "{\colortbl;\red255\green0\blue0;}" gives [invalid, red], and \cf1 picks red.
        reader.colors().push_back(any_ ? QColor(red_, green_, blue_) : QColor());
        red_ = green_ = blue_ = 0;
        any_ = false;
    }
}

bool ColorTableDestination::Word(Reader&, const WordInfo& info, const Token& token) {
    // Components are clamped to 0..255; any component word marks the entry as given.
    const int value = std::clamp(token.param, 0, 255);
    switch (info.word) {
        case Word::Red: red_ = value; break;
        case Word::Green: green_ = value; break;
        case Word::Blue: blue_ = value; break;
        default: return false;
    }
    any_ = true;
    return true;
}

// Pairs hex digits into bytes, the first digit being the high nibble, and skips anything else such
// as line breaks. nibble_ carries an odd digit into the next call. Example: "8" then "9A" gives
// 0x89 and leaves A waiting.
void PictureDestination::RawBytes(Reader&, std::string_view bytes) {
    for (char c : bytes) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (nibble_ < 0) {
            nibble_ = v;
        } else {
            data_.append(static_cast<char>(nibble_ * 16 + v));
            nibble_ = -1;
        }
    }
}

// Only picture-parameter words are taken. A kind word also sets the control words written back
// with it; \dibitmap, \wbitmap and \wmetafile keep their parameter. An unrecognised kind sets
// kind_ to 0, which Finish drops.
bool PictureDestination::Word(Reader&, const WordInfo& info, const Token& token) {
    if (info.kind != WordKind::PictureParam) return false;
    const int p = token.param;
    switch (info.word) {
        case Word::PngBlip: kind_ = int(PictureKind::Png); params_.clear(); break;
        case Word::JpegBlip: kind_ = int(PictureKind::Jpeg); params_.clear(); break;
        case Word::DiBitmap: kind_ = int(PictureKind::Dib); params_ = "\\dibitmap" + QByteArray::number(p); break;
        case Word::WBitmap: kind_ = int(PictureKind::Bitmap); params_ = "\\wbitmap" + QByteArray::number(p); break;
        case Word::WMetafile: kind_ = int(PictureKind::Wmf); params_ = "\\wmetafile" + QByteArray::number(p); break;
        case Word::EmfBlip: kind_ = int(PictureKind::Emf); params_.clear(); break;
        case Word::OtherPicture: kind_ = 0; break;
        case Word::PicW: picW_ = p; break;
        case Word::PicH: picH_ = p; break;
        case Word::PicWGoal: goalW_ = p; break;
        case Word::PicHGoal: goalH_ = p; break;
        case Word::PicScaleX: scaleX_ = p; break;
        case Word::PicScaleY: scaleY_ = p; break;
        case Word::WbmBitsPixel: bitmap_.bitsPerPixel = p; break;
        case Word::WbmPlanes: bitmap_.planes = p; break;
        case Word::WbmWidthBytes: bitmap_.widthBytes = p; break;
        default: return false;
    }
    return true;
}

namespace {

// Displayed length in pixels at 96 per inch from twips and a percentage, kept sane.
double DisplayPixels(double twips, int scale) {
    // A scale outside 1..10000 percent counts as 100. Twips / 15 gives pixels at 96 per inch,
    // clamped to 1..20000. Example: 1440 twips at 50 gives 48 px.
    if (scale <= 0 || scale > 10000) scale = 100;
    const double px = twips * scale / 100.0 / 15.0;
    return std::clamp(px, 1.0, 20000.0);
}

}  // namespace

void PictureDestination::Finish(Reader& reader) {
    // A picture of unknown kind or with no data inserts nothing.
    if (kind_ == 0 || data_.isEmpty()) return;
    const PictureKind kind = static_cast<PictureKind>(kind_);
    // For \wbitmap the pixel size comes from \picw and \pich. The bitmap words are appended to
    // params_ so that the writer can repeat them.
    if (kind == PictureKind::Bitmap) {
        bitmap_.width = picW_;
        bitmap_.height = picH_;
        params_ += "\\wbmbitspixel" + QByteArray::number(bitmap_.bitsPerPixel) + "\\wbmplanes" +
                   QByteArray::number(bitmap_.planes) + "\\wbmwidthbytes" + QByteArray::number(bitmap_.widthBytes);
    }
    QImage image = DecodePicture(kind, data_, bitmap_);
    const bool metafile = kind == PictureKind::Wmf || kind == PictureKind::Emf;
    // Natural size in twips: pixels at 96 per inch, or HIMETRIC for metafiles.
    double naturalW = 0, naturalH = 0;
    if (!image.isNull()) {
        naturalW = image.width() * 15.0;
        naturalH = image.height() * 15.0;
    } else if (metafile) {
        // Metafile \picw/\pich are read as HIMETRIC, hundredths of a millimetre; × 1440 / 2540
        // gives twips. Example: 2540 gives 1440 twips, which is 96 px at 100 %.
        naturalW = std::clamp(picW_, 0, 10'000'000) * 1440.0 / 2540.0;
        naturalH = std::clamp(picH_, 0, 10'000'000) * 1440.0 / 2540.0;
    } else {
        // Other undecodable pictures take \picw/\pich as pixels, × 15 for twips.
        naturalW = std::clamp(picW_, 0, 100'000) * 15.0;
        naturalH = std::clamp(picH_, 0, 100'000) * 15.0;
    }
    // \picwgoal/\pichgoal, in twips, replace the natural size; the scale applies after.
    const double width = DisplayPixels(goalW_ > 0 ? goalW_ : naturalW, scaleX_);
    const double height = DisplayPixels(goalH_ > 0 ? goalH_ : naturalH, scaleY_);
    // An image that could not be decoded shows a placeholder of the rounded display size.
    if (image.isNull()) image = PlaceholderImage(QSize(int(width + 0.5), int(height + 0.5)));

    QTextImageFormat format;
    format.setWidth(width);
    format.setHeight(height);
    format.setProperty(kPictureBytes, data_);
    format.setProperty(kPictureKind, kind_);
    format.setProperty(kPictureParams, params_);
    format.setProperty(kPictureSourceWidth, picW_);
    format.setProperty(kPictureSourceHeight, picH_);
    reader.InsertPicture(image, format);
}

// Pending result text is flushed while the group's state still carries the object id, so that text
// counts as the object's result. If nothing of the result was inserted, one U+FFFC with the
// object's properties stands for it.
void ObjectDestination::Finish(Reader& reader) {
    reader.FlushRun();
    const bool shown = reader.EndObject(id_);
    if (!shown) reader.InsertObjectMark();
}

QString HyperlinkTarget(const QString& instruction) {
    // Field-code syntax: words, switches (\x), quoted arguments with \" and \\ escapes.
    struct Part {
        QString text;
        bool quoted = false;
    };
    std::vector<Part> parts;
    Part current;
    bool inQuotes = false, any = false;
    const QString& s = instruction;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < s.size() && (s.at(i + 1) == u'"' || s.at(i + 1) == u'\\')) {
                current.text += s.at(++i);
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current.text += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            // An empty pair of quotes still makes a part.
            current.quoted = any = true;
        } else if (c.isSpace()) {
            if (any) parts.push_back(current);
            current = Part{};
            any = false;
        } else {
            current.text += c;
            any = true;
        }
    }
    if (any) parts.push_back(current);
    if (parts.empty() || parts.front().quoted || parts.front().text.compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString target, anchor;
    for (size_t i = 1; i < parts.size(); ++i) {
        const Part& part = parts[i];
        // Any other two-character switch is skipped alone, without an argument.
        if (!part.quoted && part.text.size() == 2 && part.text.at(0) == u'\\') {
            const QChar sw = part.text.at(1).toLower();
            if ((sw == u'l' || sw == u'o' || sw == u't') && i + 1 < parts.size()) {
                if (sw == u'l') anchor = parts[i + 1].text;
                ++i;
            }
            continue;
        }
        if (target.isEmpty()) target = part.text;
    }
    if (!anchor.isEmpty()) target += u'#' + anchor;
    // Control characters and U+FFFC are removed from the target.
    target.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFC; });
    return target;
}

}  // namespace platform::rtf
