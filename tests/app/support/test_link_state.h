// Link states by name in the tests' failure messages.
#pragma once

#include "app/core/session/session_base.h"

#include <ostream>

inline void PrintTo(LinkState s, std::ostream* os) {
    *os << linkStateName(s).toStdString();
}
