/*
 * Reads a topic document through one locked, read-only descriptor. Open takes the descriptor, the
 * lock and the file size. ReadTopics then checks the format word, loads the header, lets a valid
 * header copy replace it, walks the topic records and, when the order flag is 0, reorders them by
 * their keys. Every later read goes through ReadBytes, which clips to the size taken at Open, so
 * ReadTopics and ReadTopicText need a successful Open first. Open and format failures are shown or
 * kept in LastError, while damage inside the records is thrown and caught in ReadTopics.
 */
#include "store/vkn_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/exception.h"
#include "platform/core/ui_port.h"

namespace store {

namespace {

// What a short read of the platform's file stream said.
class EVknDamage : public platform::Exception {
public:
    EVknDamage() : platform::Exception("Stream read error") {}
};

// Everything after the last slash; a path without one comes back whole, so "docs/a.vkn" gives
// "a.vkn".
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stops at the first zero byte or after size bytes, so a field filled to its end without a zero
// yields all size bytes.
std::string UpToZero(const uint8_t* bytes, size_t size) {
    const auto* end = std::find(bytes, bytes + size, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
}

// Little-endian: bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF gives -1 through the
// unsigned-to-signed cast.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// Right-aligned in six columns so that text order matches numeric order for keys up to six digits:
// 5 gives "     5" and 60002 gives " 60002", and "     5" sorts first because a blank is below a
// digit.
std::string PadKey(int key) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", key);
    return buf;
}

}  // namespace

// HeaderText stays the base name until ReadTopics gets past the format check and takes the
// header's text.
TVKNFile::TVKNFile(const std::string& fileName) : FileName(fileName), HeaderText(BaseName(fileName)) {}

TVKNFile::~TVKNFile() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with it
}

// The offsets here are within Header, which starts 4 bytes into the file.
int TVKNFile::TabSize() const { return I16(&Header[56]); }
uint16_t TVKNFile::OrderFlag() const { return static_cast<uint16_t>(Header[60] | (Header[61] << 8)); }
int TVKNFile::SortType() const { return I16(&Header[72]); }

std::string TVKNFile::HeaderCopyName(const std::string& fileName) {
    // A name shorter than three characters gives just "vdk"; "a.vkn" gives "a.vdk".
    if (fileName.size() < 3) return "vdk";
    return fileName.substr(0, fileName.size() - 3) + "vdk";
}

bool TVKNFile::Open() {
    // A document that is already open keeps its descriptor and lock, and InUse and LastError are
    // left as they were.
    if (fd_ >= 0) return true;
    InUse = false;
    int code = 0;
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
    } else if (::flock(fd, (ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        code = errno;
        ::close(fd);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            code = errno;
            ::close(fd);
        } else {
            fd_ = fd;
            // size_ is fixed here, so every later read is clipped to this length even if the file
            // grows.
            size_ = st.st_size;
            return true;
        }
    }
    LastErrorCode = code;
    std::string message;
    if (code == EWOULDBLOCK) {
        InUse = true;
        message = "Error: The file is in open state and is being used. File: " + FileName;
    } else {
        message = "Error(" + std::to_string(code) + "): " + std::strerror(code);
    }
    if (Quiet) LastError = message;
    else platform::TellError(message);
    return false;
}

std::string TVKNFile::ReadBytes(int64_t position, int64_t count) {
    std::string out;
    // Empty when the range is empty or starts outside the file; a count past the end is cut to the
    // bytes left, so position 10 and count 8 in a 14-byte file read 4 bytes.
    if (position < 0 || count <= 0 || position >= size_) return out;
    count = std::min(count, size_ - position);
    out.resize(static_cast<size_t>(count));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position) + done);
        // pread keeps no file offset, so reads need no seek. EINTR retries, while 0 or another
        // error ends the read with the bytes got so far.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return out;
}

int16_t TVKNFile::ReadI16(int64_t position) {
    const std::string b = ReadBytes(position, 2);
    // With fewer than 2 bytes left the result is 0, which ReadRecords takes as the end of the
    // list.
    if (b.size() < 2) return 0;
    return I16(reinterpret_cast<const uint8_t*>(b.data()));
}

void TVKNFile::ReadHeaderCopy() {
    // The copy is opened without a lock and is optional: any failure leaves Header as the document
    // gave it.
    const int fd = ::open(HeaderCopyName(FileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t buf[2 + kVknHeaderSize + 2];
    size_t done = 0;
    while (done < sizeof buf) {
        const ssize_t n = ::read(fd, buf + done, sizeof buf - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done < sizeof buf || static_cast<uint16_t>(I16(buf)) != kVknHeaderCopyWord) return;
    uint16_t sum = 0;
    for (size_t i = 0; i < kVknHeaderSize; ++i)
        sum ^= static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(buf[2 + i])));
    if (sum != static_cast<uint16_t>(I16(buf + 2 + kVknHeaderSize))) return;
    std::memcpy(Header.data(), buf + 2, kVknHeaderSize);
}

std::vector<TVknTopic> TVKNFile::ReadRecords() {
    std::vector<TVknTopic> topics;
    int64_t pos = kVknFirstTopicOffset;
    for (;;) {
        const int16_t n = ReadI16(pos);
        if (n == 0) break;
        // n is the name length, and the throw is caught in ReadTopics.
        if (n < 0 || pos + 2 + n > size_) throw EVknDamage();
        TVknTopic topic;
        topic.name = ReadBytes(pos + 2, n);
        // The attributes are skipped even past the end, where the length reads 0.
        topic.position = pos + 2 + n + 40;
        // m is the text length at the topic's position; 0 is an empty text and needs no bounds
        // check.
        const int16_t m = ReadI16(topic.position);
        if (m < 0 || (m > 0 && topic.position + 2 + m > size_)) throw EVknDamage();
        topics.push_back(std::move(topic));
        // A name of length 5 at 838 puts the text position at 838+2+5+40 = 885, and with m = 10
        // the next record starts at 897.
        pos = topics.back().position + 2 + m;
    }
    return topics;
}

void TVKNFile::OrderByKeys(std::vector<TVknTopic>& topics) {
    struct Entry {
        std::string key;
        size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(topics.size());
    for (size_t i = 0; i < topics.size(); ++i) {
        const int64_t p = topics[i].position;
        // p is just after the 40 attribute bytes, so p - 22 and p - 2 are their offsets 18 and 38.
        const int key = ReadI16(p - 22);
        const bool marked = static_cast<uint16_t>(ReadI16(p - 2)) == 0xFF1A;
        // A topic without the marker or with a negative key gets i + 59999, so the third such
        // topic (i = 2) sorts as " 60001", after every marked key below 60001.
        entries.push_back({PadKey(marked && key >= 0 ? key : static_cast<int>(i) + 59999), i});
    }
    // Keys compare as text ignoring case (digits and blanks only here); equal
    // keys put the later topic first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.index > b.index;
    });
    if (entries.size() != topics.size()) throw platform::Exception(kVknDroppingTopics);
    std::vector<TVknTopic> ordered;
    ordered.reserve(topics.size());
    for (const Entry& e : entries) ordered.push_back(std::move(topics[e.index]));
    topics = std::move(ordered);
    // The order flag becomes nonzero, so the header now says file order, and ChangedToSequence
    // tells the caller that Header changed in memory.
    Header[60] = 0xFF;
    Header[61] = 0xFF;
    ChangedToSequence = true;
}

std::optional<std::vector<TVknTopic>> TVKNFile::ReadTopics() {
    if (!Open()) return std::nullopt;
    // The format word at offset 0 must match before anything else is read.
    if (static_cast<uint16_t>(ReadI16(0)) != kVknFormatWord) {
        // Kept like an open failure when Quiet: the caller raises it, and it is
        // then shown once, not here and again by whoever reports the raise.
        if (Quiet) LastError = kVknUnrecognizedVersion;
        else platform::TellError(kVknUnrecognizedVersion);
        return std::nullopt;
    }
    SecondWord = static_cast<uint16_t>(ReadI16(2));
    // Cleared first, so a file shorter than the header leaves zeros instead of bytes from an
    // earlier read.
    Header.fill(0);
    const std::string header = ReadBytes(4, kVknHeaderSize);
    std::memcpy(Header.data(), header.data(), header.size());
    // Comes after the document's header so that a valid copy overrides it, and before the fields
    // below are taken from Header.
    ReadHeaderCopy();
    HeaderText = UpToZero(&Header[369], 41);
    FontName = UpToZero(&Header[22], 32);
    FontHeight = I16(&Header[4]);
    try {
        std::vector<TVknTopic> topics = ReadRecords();
        // The order flag tested here may come from the header copy.
        if (OrderFlag() == 0) OrderByKeys(topics);
        return topics;
    } catch (const std::exception& e) {
        LastError = e.what();
        return std::nullopt;
    }
}

std::string TVKNFile::ReadTopicText(int64_t position) {
    // Empty when Open has not succeeded, and also for a text length of zero or less.
    if (fd_ < 0) return {};
    const int16_t m = ReadI16(position);
    if (m <= 0) return {};
    return ReadBytes(position + 2, m);
}

}  // namespace store
