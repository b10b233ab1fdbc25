// A lower layer reaching up, and a Qt-free library including Qt.
#include <QString>

#include "high/high.h"
#include "low/low.h"

int Both() { return High(); }
