/*
 * Maps colour values to their "cl" identifiers and back by a linear scan of one fixed table, and
 * hands that table out whole. ColorToIdent matches values exactly, IdentToColor matches names
 * without regard to ASCII case, and ColorNames gives the table with its length for callers that
 * list every name.
 */
#include "platform/core/colors.h"

#include <iterator>

namespace platform {
namespace {

// Each value and each name appears once here, so whichever entry a scan finds first is the only
// match; this order is also the order ColorNames exposes.
const TColorName kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Lengths must agree first; then only A–Z are lowered, so "CLWINDOW" equals "clWindow" while bytes
// outside ASCII must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// An RGB value not listed here, such as 0x010203, yields nothing.
std::optional<std::string> ColorToIdent(TColor color) {
    for (const auto& c : kColors)
        if (c.value == color) return std::string(c.name);
    return std::nullopt;
}

// Any ASCII case is accepted: "clwindow" gives clWindow, 0xFF000005.
std::optional<TColor> IdentToColor(std::string_view ident) {
    for (const auto& c : kColors)
        if (SameAscii(c.name, ident)) return c.value;
    return std::nullopt;
}

// The length comes back through the out-parameter; the pointer is to static storage that lasts for
// the whole run.
const TColorName* ColorNames(size_t& count) {
    count = std::size(kColors);
    return kColors;
}

}  // namespace platform
