/*
 * Builds and reads compressed items. Compress runs a codec or the OnCompress handler through a
 * ByteInput and a capped ByteOutput, and stores the source instead when the output would not
 * shrink. It then rewrites the header with the final method and checksum and scrambles whatever
 * follows the header. Expand decodes the header, unscrambles a locked item, runs the method and
 * checks the byte sum. Both report progress at 0, per chunk and at 100 through OnShowProgress; the
 * string and stream forms wrap them on whole buffers.
 */
#include "store/compress.h"
#include "platform/core/le_bytes.h"

#include "store/codec_base.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <random>

namespace store {

namespace {

// Indexed by TCompressMethod; Expand finds a method by matching the header's three letters against
// these.
constexpr const char* kMethodIds[5] = {"NON", "RLE", "LZH", "CUS", "LH5"};

void PutU32(std::vector<uint8_t>& out, uint32_t v) { platform::AppendU32LE(out, v); }

uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) { return platform::ReadU32LE(bytes, at); }

bool StartsWithSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kItemSignature &&
           std::equal(std::begin(kItemSignature), std::end(kItemSignature), bytes.begin());
}

// Wraps modulo 2^32, as the header's checksum field does.
uint32_t ByteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

// Reports 0 or 100; false when the handler asks to cancel.
bool Report(const ProgressEvent& progress, int percent) {
    if (!progress) return true;
    progress(percent);
    // The handler receives percent by reference and cancels by setting it to -1.
    return percent != -1;
}

// A cancel inside ByteInput makes Read return 0, so the copy stops with what was taken.
void CopyThrough(ByteInput& in, std::vector<uint8_t>& out) {
    uint8_t chunk[kPipeChunk];
    for (;;) {
        const size_t got = in.Read(chunk, sizeof chunk);
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
    }
}

}  // namespace

int32_t NewScrambleKey() {
    std::random_device device;
    return std::uniform_int_distribution<int32_t>(kScrambleKeyMin, kScrambleKeyMax)(device);
}

std::vector<uint8_t> ItemHeader::Encode() const {
    std::vector<uint8_t> out(std::begin(kItemSignature), std::end(kItemSignature));
    // Shorter IDs are padded with zeros, so the header's length depends only on the size-extension
    // flag.
    for (size_t i = 0; i < 3; ++i) out.push_back(i < method.size() ? static_cast<uint8_t>(method[i]) : 0);
    PutU32(out, static_cast<uint32_t>(size & 0x7FFFFFFFu));
    out.push_back(archiveType);
    PutU32(out, checksum);
    PutU32(out, flags);
    // Example: size 0x80000005 writes 5 in the size field and 1 here; Decode adds 1 << 31 back.
    if (flags & kItemFlagSizeExtension) PutU32(out, static_cast<uint32_t>(size >> 31));
    return out;
}

bool ItemHeader::Decode(std::span<const uint8_t> bytes, ItemHeader& header, size_t& headerSize) {
    if (bytes.size() < kItemHeaderSize || !StartsWithSignature(bytes)) return false;
    header.method.assign(reinterpret_cast<const char*>(bytes.data()) + 5, 3);
    header.size = GetU32(bytes, 8) & 0x7FFFFFFFu;
    header.archiveType = bytes[12];
    header.checksum = GetU32(bytes, 13);
    header.flags = GetU32(bytes, 17);
    headerSize = kItemHeaderSize;
    if (header.flags & kItemFlagSizeExtension) {
        header.size += static_cast<uint64_t>(GetU32(bytes, 21)) << 31;
        // Clamped so the data span taken after the header never starts past the bytes given.
        headerSize = std::min(bytes.size(), kItemHeaderSizeExtended);
    }
    return true;
}

void TCompress::Scramble(std::span<uint8_t> data) const {
    const auto key = static_cast<uint32_t>(key_);
    const uint8_t k[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                          static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    // XOR with the key's little-endian bytes, repeating every four bytes, so key 0x01020304 XORs
    // with 04 03 02 01. Applying it twice restores the data, which lets Expand reuse it to
    // unscramble.
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= k[i & 3];
}

std::vector<uint8_t> TCompress::Compress(std::span<const uint8_t> source, int method) {
    if (method < coNone || method > coLH5) throw EUnrecognizedCompressionMethod(std::to_string(method));
    if (method == coCustom && !OnCompress) method = coNone;
    // A source under 21 bytes is always stored; this also keeps the allowance below from wrapping
    // below zero.
    if (source.size() < kItemHeaderSize) method = coNone;
    // Unkeyed bytes that look like an item keep a header, or they would be misread.
    const bool looksLikeItem = key_ == 0 && source.size() >= kItemHeaderSize && StartsWithSignature(source);
    // The item is raw, with no header, only when it is stored, unkeyed and does not start with the
    // signature.
    bool headed = method != coNone || key_ != 0 || looksLikeItem;

    ItemHeader header;
    header.method = kMethodIds[method];
    header.size = source.size();
    // Only a positive key sets the locked flag.
    header.flags = key_ > 0 ? kItemFlagLocked : 0;
    if (header.size > 0x7FFFFFFFu) header.flags |= kItemFlagSizeExtension;

    std::vector<uint8_t> out;
    // Written now with checksum 0 to hold its room, then rewritten in place at the end. A custom
    // ID is cut to three letters, so the header's length never changes.
    if (headed) out = header.Encode();
    out.reserve(kItemHeaderSizeExtended + source.size());
    // Scrambling starts here, which leaves the header readable.
    size_t dataStart = out.size();

    const ProgressEvent progress = OnShowProgress;
    if (!Report(progress, 0)) return out;

    uint32_t readSum = 0;
    bool stored = method == coNone;
    if (!stored) {
        try {
            ByteInput in(source, &progress, YieldEachChunk);
            // Method output may be at most the source size less a header; one byte more throws
            // EUnableToCompress. Example: a 1000-byte source allows 979 bytes of output.
            ByteOutput output(out, source.size() - kItemHeaderSize);
            if (method == coCustom) {
                std::vector<uint8_t> custom;
                std::string id = header.method;
                int64_t outputSize = 0;
                int32_t checksum = 0;
                // The handler fills custom, may rename the ID and supplies the checksum;
                // outputSize is not read back.
                OnCompress(custom, source, id, outputSize, checksum);
                output.Put(custom);
                header.method = id.substr(0, 3);
                readSum = static_cast<uint32_t>(checksum);
            } else {
                MakeCodec(method)->Compress(in, output);
                // Sums only the bytes the codec actually took.
                readSum = ByteSum(source.first(in.BytesTaken()));
            }
        } catch (const EUnableToCompress&) {
            stored = true;
            header.method = kMethodIds[coNone];
            headed = key_ != 0 || looksLikeItem;
            out.resize(headed ? dataStart : 0);
            dataStart = out.size();
        }
    }
    if (stored) {
        ByteInput in(source, &progress, YieldEachChunk);
        CopyThrough(in, out);
        readSum = ByteSum(source.first(in.BytesTaken()));
    }
    if (headed) {
        // Example: bytes summing to 1000 with key 12345678 give 12346678.
        header.checksum = readSum + static_cast<uint32_t>(key_);
        const std::vector<uint8_t> final = header.Encode();
        std::copy(final.begin(), final.end(), out.begin());
    }
    if (key_ != 0) Scramble(std::span<uint8_t>(out).subspan(dataStart));
    Report(progress, 100);
    return out;
}

std::vector<uint8_t> TCompress::Expand(std::span<const uint8_t> item) {
    ItemHeader header;
    size_t headerSize = 0;
    // Without a header the item is raw and is returned as given.
    if (!ItemHeader::Decode(item, header, headerSize)) return {item.begin(), item.end()};
    if (header.archiveType != 0) throw EInvalidHeaderArchiveType();

    int method = -1;
    for (int m = coNone; m <= coLH5; ++m)
        if (header.method == kMethodIds[m]) method = m;
    if (method < 0) {
        bool recognized = false;
        if (OnRecognize) OnRecognize(header.method, recognized);
        if (!recognized) throw EUnrecognizedCompressionMethod(header.method);
        method = coCustom;
    }

    // Any of the low seven flag bits counts as locked; the size-extension bit 0x80 does not.
    const bool locked = (header.flags & 0x7F) != 0;
    if (locked && key_ == 0) throw EInvalidKey();

    std::span<const uint8_t> data = item.subspan(headerSize);
    std::vector<uint8_t> plain;
    // The unscrambled copy lives in plain, and data now refers to it.
    if (locked) {
        plain.assign(data.begin(), data.end());
        Scramble(plain);
        data = plain;
    }

    std::vector<uint8_t> out;
    const ProgressEvent progress = OnShowProgress;
    if (!Report(progress, 0)) throw EExpandCancelled();

    // The size field is only a hint: never reserve more than the data could make.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(header.size, 65536 + 8 * uint64_t(data.size()))));
    ByteInput in(data, &progress, YieldEachChunk);
    bool complete = true;
    try {
        if (method == coNone) {
            CopyThrough(in, out);
        } else if (method == coCustom) {
            if (OnExpand) {
                int32_t checksum = 0;
                // Without OnExpand, out stays empty and the checksum test below decides the
                // result.
                OnExpand(out, data, static_cast<int64_t>(data.size()), static_cast<int64_t>(header.size),
                         header.method, checksum);
            }
        } else {
            // False means the codec stopped short, which fails the item below.
            complete = MakeCodec(method)->Expand(in, out, header.size);
        }
    } catch (const ELZHBadDecodeTable&) {
        // In a locked item a bad table points to a wrong key, so the key error is raised instead.
        if (locked) throw EInvalidKey();
        throw;
    }

    // Incomplete by request, not damaged: a result of its own, never a short text.
    if (in.Cancelled()) throw EExpandCancelled();

    const uint32_t writeSum = ByteSum(out);
    // A stored item with checksum 0 passes unchecked. A locked item also passes when its sum plus
    // the key matches, which is how Compress writes it.
    const bool failed = !complete ||
                        (writeSum != header.checksum && !(header.checksum == 0 && method == coNone) &&
                         (!locked || writeSum + static_cast<uint32_t>(key_) != header.checksum));
    if (failed) {
        // A locked item reports every failure as a key error.
        if (locked) throw EInvalidKey();
        throw EBadChecksum();
    }
    Report(progress, 100);
    return out;
}

std::string TCompress::CompressString(std::string_view source, int method) {
    const auto out = Compress({reinterpret_cast<const uint8_t*>(source.data()), source.size()}, method);
    return {out.begin(), out.end()};
}

std::string TCompress::ExpandString(std::string_view item) {
    const auto out = Expand({reinterpret_cast<const uint8_t*>(item.data()), item.size()});
    return {out.begin(), out.end()};
}

void TCompress::CompressStream(std::ostream& dest, std::istream& source, int method) {
    // The whole remainder is held in memory, and the result goes out in a single write.
    const std::vector<uint8_t> in((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const auto out = Compress(in, method);
    dest.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

void TCompress::ExpandStream(std::ostream& dest, std::istream& source) {
    const std::vector<uint8_t> in((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const auto out = Expand(in);
    dest.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace store
