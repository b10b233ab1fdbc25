/*
 * Turns raw extra-option strings into values, each parser using its own default when the text is
 * empty or unexpected; TryDecimal underlies the numeric ones.
 */
#include "topics/model/extra_option_values.h"

#include <climits>

#include "common/core/text_utils.h"

namespace topics {

std::optional<int32_t> TryDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Only one sign is taken, so "+-5" fails at the digit check.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A blank text or a lone sign gives nothing.
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Stops once the magnitude passes 2147483648, the largest that fits after negation, so
        // long digit runs cannot overflow.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Rejects +2147483648 but keeps -2147483648.
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t DecimalOrZero(std::string_view text) { return TryDecimal(text).value_or(0); }

bool CompressOnFrom(std::string_view value) { return value.empty() || value == "y"; }

bool YesOnFrom(std::string_view value) { return value == "y"; }

char NameGenCharFrom(std::string_view value) {
    const std::string trimmed = common::Trim(value);
    return trimmed.empty() ? '.' : trimmed[0];
}

// Needs exactly two characters: "in" stops copying, "ni" stops printing and "ii" stops both.
bool CopyInhibitedFrom(std::string_view value) { return value.size() == 2 && value[0] == 'i'; }

bool PrintInhibitedFrom(std::string_view value) { return value.size() == 2 && value[1] == 'i'; }

int32_t ColourFrom(std::string_view value, int32_t whenZero) {
    const int32_t colour = DecimalOrZero(value);
    return colour == 0 ? whenZero : colour;
}

}  // namespace topics
