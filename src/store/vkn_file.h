#pragma once
// TVKNFile: reader of the older single-file document format (".vkn"). This
// program never writes it. All integers little-endian.
//
// Document file:
//   OFFSET  SIZE   MEANING
//   0       2      u16 format word 9049
//   2       2      u16 second word (kept, not interpreted)
//   4       834    header (below)
//   838     -      topic records, until a name length of 0 or the end of the file
//
// Header (offsets within its 834 bytes; the rest is not interpreted):
//   OFFSET  SIZE   MEANING
//   4       2      i16 font height of the topic list (negative: character height in pixels)
//   22      32     font name, zero-padded
//   56      2      i16 tab size
//   60      2      u16 order flag: 0 = order by the topics' order keys, else file order
//   72      2      i16 sort type
//   369     41     a text of the document, ending at its first zero byte
//
// Topic record:
//   OFFSET  SIZE   MEANING
//   0       2      i16 name length n (0 ends the list)
//   2       n      name (document code page)
//   2+n     40     attributes: i16 order key at 18, u16 marker 0xFF1A at 38 (the
//                  key counts only with the marker); the rest is not interpreted
//   42+n    2      i16 text length m
//   44+n    m      text
// A topic's text position is the offset of its text-length field. A 16-bit read
// with fewer than 2 bytes left gives 0; a negative length, or a name or text
// reaching past the end of the file, is damage.
//
// Header copy, beside the document with the last three characters of its name
// replaced by "vdk":
//   OFFSET  SIZE   MEANING
//   0       2      u16 6050
//   2       834    a copy of the header
//   836     2      i16 checksum: 16-bit XOR of the 834 bytes, each sign-extended
// When it opens, starts with 6050 and its checksum matches, it replaces the
// document's header; anything else about it is ignored.
//
// The file is held under an advisory lock while open (shared when ReadOnly,
// else exclusive): another holder of the lock makes it "in use". Linux cannot
// see other programs' plain opens, so only lock holders count.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

inline constexpr uint16_t kVknFormatWord = 9049;
inline constexpr uint16_t kVknHeaderCopyWord = 6050;
inline constexpr size_t kVknHeaderSize = 834;
inline constexpr int64_t kVknFirstTopicOffset = 4 + static_cast<int64_t>(kVknHeaderSize);
inline constexpr const char* kVknDefaultFontName = "Arial";
inline constexpr int kVknDefaultTabSize = 8;
inline constexpr const char* kVknCompanionExt2 = ".~vkndsk2";
inline constexpr const char* kVknCompanionExt = ".~vkndsk";
inline constexpr const char* kVknExt = ".vkn";
inline constexpr const char* kVknBackupExt = ".~vknbak";
inline constexpr const char* kVknUnrecognizedVersion = "Unrecognized VKN file version!";
inline constexpr const char* kVknDroppingTopics =
    "Internal error: This operation might result in dropping of some topics. Please inform Varnook support by "
    "email ASAP.";

struct TVknTopic {
    std::string name;
    int64_t position = 0;  // of the text-length field
};

class TVKNFile {
public:
    explicit TVKNFile(const std::string& fileName);
    ~TVKNFile();
    TVKNFile(const TVKNFile&) = delete;
    TVKNFile& operator=(const TVKNFile&) = delete;

    // Opens the document for reading when not yet open; false on failure (the
    // message shown, or kept in LastError when Quiet).
    bool Open();
    // The topic list, in key order when the header asks for it; nullopt on any
    // failure (LastError tells which; a wrong format word is shown unless Quiet).
    std::optional<std::vector<TVknTopic>> ReadTopics();
    // One topic's text, bounded by the file.
    std::string ReadTopicText(int64_t position);

    std::string FileName;
    std::string HeaderText;
    std::string FontName;
    std::string LastError;
    bool Quiet = false;
    bool ReadOnly = false;
    int FontHeight = 0;
    int LastErrorCode = 0;
    bool InUse = false;
    std::array<uint8_t, kVknHeaderSize> Header{};
    uint16_t SecondWord = 0;
    bool ChangedToSequence = false;

    int TabSize() const;
    uint16_t OrderFlag() const;
    int SortType() const;

    // The header-copy name for a document name.
    static std::string HeaderCopyName(const std::string& fileName);

private:
    std::string ReadBytes(int64_t position, int64_t count);
    int16_t ReadI16(int64_t position);
    void ReadHeaderCopy();
    std::vector<TVknTopic> ReadRecords();
    void OrderByKeys(std::vector<TVknTopic>& topics);

    int fd_ = -1;
    int64_t size_ = 0;
};

}  // namespace store
