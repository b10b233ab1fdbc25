/*
 * Checks, row by row, how the extra-option readers decode one option string, and how the decimal
 * parsers deal with spaces, signs and overflow. Each ValueCase row gives one input and the result
 * every reader must return for it. The suite names each test after the row's name field.
 */
#include <gtest/gtest.h>

#include <string>

#include "topics/model/extra_option_values.h"

namespace topics {
namespace {

struct ValueCase {
    const char* name;
    std::string value;
    bool compress;
    bool yes;
    char genChar;
    bool copyInhibited;
    bool printInhibited;
    // This is the expected ColourFrom result with clWindow as the fallback; nameColour is the same
    // call with clNone. The "Colour" row gives 255 for both, so a number read from the string
    // replaces either fallback.
    int32_t winColour;
    int32_t nameColour;
};

class ExtraOptionValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ExtraOptionValueTest, Getters) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(CompressOnFrom(c.value), c.compress);
    EXPECT_EQ(YesOnFrom(c.value), c.yes);
    EXPECT_EQ(NameGenCharFrom(c.value), c.genChar);
    EXPECT_EQ(CopyInhibitedFrom(c.value), c.copyInhibited);
    EXPECT_EQ(PrintInhibitedFrom(c.value), c.printInhibited);
    EXPECT_EQ(ColourFrom(c.value, clWindow), c.winColour);
    EXPECT_EQ(ColourFrom(c.value, clNone), c.nameColour);
}

// The rows show these rules. An empty string turns compression on and gives '.' as the name
// character, and only lowercase "y" turns yes on. The name character is the first non-space
// character ("  _ " gives '_'). Exactly two characters are needed to inhibit anything: an "i"
// first inhibits copy and an "i" second inhibits print, so "iii" inhibits neither. "0" keeps the
// colour fallback.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtraOptionValueTest,
    testing::Values(ValueCase{"Missing", "", true, false, '.', false, false, clWindow, clNone},
                    ValueCase{"Yes", "y", true, true, 'y', false, false, clWindow, clNone},
                    ValueCase{"UpperYesIsNo", "Y", false, false, 'Y', false, false, clWindow, clNone},
                    ValueCase{"No", "n", false, false, 'n', false, false, clWindow, clNone},
                    ValueCase{"OneI", "i", false, false, 'i', false, false, clWindow, clNone},
                    ValueCase{"CopyOff", "iu", false, false, 'i', true, false, clWindow, clNone},
                    ValueCase{"PrintOff", "ui", false, false, 'u', false, true, clWindow, clNone},
                    ValueCase{"BothOff", "ii", false, false, 'i', true, true, clWindow, clNone},
                    ValueCase{"ThreeChars", "iii", false, false, 'i', false, false, clWindow, clNone},
                    ValueCase{"Separator", "  _ ", false, false, '_', false, false, clWindow, clNone},
                    ValueCase{"ColourZero", "0", false, false, '0', false, false, clWindow, clNone},
                    ValueCase{"Colour", "255", false, false, '2', false, false, 255, 255}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Leading spaces are skipped, but a trailing space makes the whole parse fail. The int32 range is
// accepted up to both ends, and one past the maximum fails instead of wrapping.
TEST(ExtraOptionValues, Decimals) {
    EXPECT_EQ(TryDecimal("  42"), 42);
    EXPECT_EQ(TryDecimal("-7"), -7);
    EXPECT_EQ(TryDecimal("2147483647"), 2147483647);
    EXPECT_EQ(TryDecimal("-2147483648"), INT32_MIN);
    EXPECT_FALSE(TryDecimal("2147483648"));
    EXPECT_FALSE(TryDecimal("4 "));
    EXPECT_FALSE(TryDecimal("x"));
    EXPECT_FALSE(TryDecimal(""));
    // DecimalOrZero turns any failed parse into 0.
    EXPECT_EQ(DecimalOrZero("abc"), 0);
}

}  // namespace
}  // namespace topics
