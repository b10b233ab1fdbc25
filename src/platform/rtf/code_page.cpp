/*
 * Converts between Windows code pages and UTF-16 through iconv. Multi-byte pages decode by running
 * iconv over the whole input, and encode one unit at a time, with each unit's bytes cached per
 * page in a shared map. A single-byte page is decoded once into a 256-entry table with a reverse
 * map, built on first use under a shared mutex; later calls just index those. Decoding and
 * encoding first pass the page through Effective, which turns 0 or below, and any page iconv
 * cannot open, into 1252.
 */
#include "platform/rtf/code_page.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::rtf {
namespace {

// These pages go through iconv on every call instead of a byte table, since one character can span
// several bytes.
bool IsMultiByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361 || codePage == 65001;
}

std::string IconvName(int codePage) {
    switch (codePage) {
        case 10000: return "MACINTOSH";
        case 1361: return "JOHAB";
        case 65001: return "UTF-8";
        case 20127: return "ASCII";
        // For example, 1251 becomes "CP1251"; Effective catches any name iconv cannot open.
        default: return "CP" + std::to_string(codePage);
    }
}

// Owns one descriptor; iconv_open returns (iconv_t)-1 on failure, so the destructor closes only a
// good one, and copying is deleted so it is closed once.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Decodes with a fresh descriptor; each bad byte becomes U+FFFD and decoding goes on.
QString IconvDecode(int codePage, std::string_view bytes) {
    Iconv cd("UTF-16LE", IconvName(codePage));
    if (!cd.ok()) return QString();
    QString result;
    result.reserve(static_cast<qsizetype>(bytes.size()));
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    std::array<char, 4096> buffer{};
    while (inLeft > 0) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        const size_t produced = buffer.size() - outLeft;
        // Pairs of output bytes form one unit, low byte first: bytes 0x41 0x00 give U+0041.
        for (size_t i = 0; i + 1 < produced; i += 2) {
            result.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                      (static_cast<unsigned char>(buffer[i + 1]) << 8))));
        }
        // E2BIG only means the buffer is full, so the loop drains it and calls iconv again; any
        // other failure skips one input byte.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or a sequence cut off at the end: one replacement, skip a byte.
            result.append(QChar(0xFFFD));
            ++in;
            --inLeft;
            // Resets the descriptor's shift state so decoding resumes cleanly after the skipped
            // byte.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

// fromUnicode omits U+FFFD, so unmapped bytes cannot be encoded back.
struct SingleByteTable {
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, unsigned char> fromUnicode;
};

// One mutex guards both maps; entries are never removed, so references that Single returns stay
// valid after the lock is released.
struct Tables {
    std::mutex mutex;
    std::map<int, std::unique_ptr<SingleByteTable>> single;
    std::map<int, std::unordered_map<char16_t, std::string>> multiEncode;
};

Tables& AllTables() {
    static Tables tables;
    return tables;
}

// The answer for each page is cached: -5 gives 1252 at once, and a page iconv rejects gives 1252
// after one failed open.
int Effective(int codePage) {
    if (codePage <= 0) return 1252;
    static std::mutex mutex;
    static std::map<int, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(codePage);
    if (it == known.end()) {
        Iconv cd("UTF-16LE", IconvName(codePage));
        it = known.emplace(codePage, cd.ok()).first;
    }
    return it->second ? codePage : 1252;
}

const SingleByteTable& Single(int codePage) {
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    // The lock is held through the whole build, so each page's table is built once even when
    // threads race.
    auto& slot = t.single[codePage];
    if (!slot) {
        slot = std::make_unique<SingleByteTable>();
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            QString s = IconvDecode(codePage, std::string_view(&c, 1));
            // A byte that decodes to no unit, or to more than one, is stored as U+FFFD.
            const char16_t u = (s.size() == 1) ? s.at(0).unicode() : char16_t(0xFFFD);
            slot->toUnicode[b] = u;
            // emplace keeps the first byte, so when two bytes decode to the same unit, encoding
            // yields the lower one.
            if (u != 0xFFFD) slot->fromUnicode.emplace(u, static_cast<unsigned char>(b));
        }
    }
    return *slot;
}

}  // namespace

QString DecodeCodePage(int codePage, std::string_view bytes) {
    codePage = Effective(codePage);
    if (IsMultiByte(codePage)) return IconvDecode(codePage, bytes);
    const SingleByteTable& table = Single(codePage);
    // One unit per byte, so the result's length equals the byte count.
    QString result(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = QChar(table.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return result;
}

bool EncodeCodePage(int codePage, char16_t unit, std::string& out) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    codePage = Effective(codePage);
    if (!IsMultiByte(codePage)) {
        const SingleByteTable& table = Single(codePage);
        auto it = table.fromUnicode.find(unit);
        if (it == table.fromUnicode.end()) return false;
        out.push_back(static_cast<char>(it->second));
        return true;
    }
    Tables& t = AllTables();
    std::lock_guard lock(t.mutex);
    auto& cache = t.multiEncode[codePage];
    auto it = cache.find(unit);
    // A failed conversion is cached as an empty string, so later calls for that unit return false
    // without opening iconv.
    if (it == cache.end()) {
        std::string bytes;
        Iconv cd(IconvName(codePage), "UTF-16LE");
        if (cd.ok()) {
            char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
            char* inPtr = in;
            size_t inLeft = 2;
            char buf[8];
            char* outPtr = buf;
            size_t outLeft = sizeof buf;
            // The unit counts only if iconv consumed both input bytes.
            if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
                bytes.assign(buf, sizeof buf - outLeft);
        }
        it = cache.emplace(unit, bytes).first;
    }
    if (it->second.empty()) return false;
    out += it->second;
    return true;
}

// The table pointer is taken only for single-byte pages; Encode uses it to look up units without
// the shared lock, and the multi-byte path falls back to EncodeCodePage.
CodePageEncoder::CodePageEncoder(int codePage) : codePage_(Effective(codePage)) {
    if (!IsMultiByte(codePage_)) table_ = &Single(codePage_);
}

bool CodePageEncoder::Encode(char16_t unit, std::string& out) const {
    if (!table_) return EncodeCodePage(codePage_, unit, out);
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    const auto& map = static_cast<const SingleByteTable*>(table_)->fromUnicode;
    auto it = map.find(unit);
    if (it == map.end()) return false;
    out.push_back(static_cast<char>(it->second));
    return true;
}

// Charset 0 maps to 1252 and an unlisted charset to 0, meaning "use the document's page".
int CodePageOfCharset(int charset) {
    switch (charset) {
        case 0: return 1252;
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 130: return 1361;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 254: return 437;
        case 255: return 850;
        default: return 0;
    }
}

int CharsetOfCodePage(int codePage) {
    // Charset 0 is left out of the list, so 1252 and unknown pages fall through to 0.
    for (int charset : {77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 254, 255}) {
        if (CodePageOfCharset(charset) == codePage) return charset;
    }
    return 0;
}

}  // namespace platform::rtf
