#pragma once
// The control words the reader knows, as a table from word to kind and id.
#include <string_view>

namespace platform::rtf {

enum class WordKind {
    Destination,         // starts a destination we read (or drop on purpose)
    SkippedDestination,  // a destination whose content is never shown
    Document,            // document-wide settings
    Character,           // character formatting
    Paragraph,           // paragraph formatting
    Special,             // characters and breaks
    PictureParam,        // \pict parameters
    TableParam,          // font and colour table entries
};

enum class Word {
    // destinations
    FontTable, ColorTable, Pict, Field, FldInst, FldRslt, Object, Result, ShpPict, NonShpPict, ListText, Skipped,
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U,
    // character
    Plain, B, I, Ul, UlNone, Strike, Cf, Fs, F, V,
    // paragraph
    Pard, Li, Ri, Fi, Sb, Sa, Ql, Qr, Qc, Qj, Tx,
    // special
    Par, Line, Tab, Cell, Row, EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace,
    QmSpace, Zwj, Zwnj, LtrMark, RtlMark,
    // picture
    PngBlip, JpegBlip, DiBitmap, WBitmap, WMetafile, EmfBlip, OtherPicture, PicW, PicH, PicWGoal, PicHGoal,
    PicScaleX, PicScaleY, WbmBitsPixel, WbmPlanes, WbmWidthBytes,
    // tables
    FCharset, Cpg, Red, Green, Blue,
};

struct WordInfo {
    WordKind kind;
    Word word;
};

// Null when the word is unknown (unknown words are ignored).
const WordInfo* LookUpWord(std::string_view name);

}  // namespace platform::rtf
