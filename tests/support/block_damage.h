#pragma once
// Damage done to a closed document file the way a failing disk or a stray write
// does it, for the tests of the roads that report or survive it.
#include <cstdint>
#include <filesystem>

namespace testing_support {

// Marks the block that holds the record as free (its header's free flag set), so
// reading the record fails with "Header error: isFree". False when no block holds it.
bool MarkRecordFree(const std::filesystem::path& document, int32_t recNum);

}  // namespace testing_support
