#pragma once
// Colours stored by the Windows program may name a system colour: a negative value
// whose low 24 bits are the system colour index. Here they take the matching
// colour of the application palette.
#include <cstdint>

namespace common {

// Plain RGB values (red in the low byte) come back unchanged.
uint32_t SysColorToRGB(int32_t colour);
// Black text reads best on the (system) colour.
bool IsLightSysColor(int32_t colour);

}  // namespace common
