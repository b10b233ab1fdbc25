/*
 * Turns stored colour values that may name a system colour into RGB. A negative value is reduced
 * to its low 24 bits, mapped by RoleOf to a palette role and group, and then read from the
 * application's palette.
 */
#include "common/sys_color.h"

#include <QApplication>
#include <QPalette>

#include "common/core/colour_utils.h"

namespace common {

namespace {

QPalette::ColorRole RoleOf(uint32_t index, QPalette::ColorGroup& group) {
    group = QPalette::Active;
    switch (index) {
    case 5: return QPalette::Base;                 // window background
    case 8: return QPalette::Text;                 // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;              // button face
    case 16: return QPalette::Dark;                // button shadow
    case 17: group = QPalette::Disabled; return QPalette::Text;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;               // button highlight
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;                // hot light
    // Any index with no listed role takes the window colour.
    default: return QPalette::Window;
    }
}

}  // namespace

uint32_t SysColorToRGB(int32_t colour) {
    // Zero and positive values are already RGB.
    if (colour >= 0) return static_cast<uint32_t>(colour);
    QPalette::ColorGroup group;
    const QPalette::ColorRole role = RoleOf(static_cast<uint32_t>(colour) & 0xFFFFFF, group);
    const QColor c = QApplication::palette().color(group, role);
    // Packed with red in the low byte: red 0x11, green 0x22 and blue 0x33 give 0x332211.
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

bool IsLightSysColor(int32_t colour) { return IsLightColor(SysColorToRGB(colour)); }

}  // namespace common
