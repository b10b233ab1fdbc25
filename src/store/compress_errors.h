#pragma once
// Failures of compressed items. Each carries the exact text the user may see.
#include "platform/core/exception.h"

#include <string>

namespace store {

class EUnableToCompress : public platform::Exception {
public:
    EUnableToCompress() : Exception("Could not compress data, will store instead") {}
};

class EUnrecognizedCompressionMethod : public platform::Exception {
public:
    explicit EUnrecognizedCompressionMethod(const std::string& id)
        : Exception("Unrecognized compression method: \"" + id + "\" in header") {}
};

class EInvalidHeaderArchiveType : public platform::Exception {
public:
    EInvalidHeaderArchiveType()
        : Exception("Expand can't handle caMulti archive type in compressed header") {}
};

class EBadChecksum : public platform::Exception {
public:
    EBadChecksum() : Exception("Bad checksum during expansion -- data may be invalid") {}
};

class EInvalidKey : public platform::Exception {
public:
    EInvalidKey() : Exception("File locked -- valid key required") {}
};

class ELZHBadDecodeTable : public platform::Exception {
public:
    ELZHBadDecodeTable() : Exception("Bad decode table in archive!") {}
};

// The progress handler cancelled an expansion: what was expanded so far is no text.
class EExpandCancelled : public platform::EAbort {
public:
    EExpandCancelled() : EAbort("The expansion was cancelled.") {}
};

}  // namespace store
