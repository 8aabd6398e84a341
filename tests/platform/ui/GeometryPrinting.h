/*
 * Lets GoogleTest print geometry values as text; it finds each PrintTo through the argument's
 * namespace, so they must stay in ui.
 */
#pragma once

#include "platform/ui/Geometry.h"

#include <ostream>

// Readable geometry in test failure messages.
namespace ui {

inline void PrintTo(const Point& p, std::ostream* os)
{
    *os << toString(p);
}
inline void PrintTo(const Size& s, std::ostream* os)
{
    *os << toString(s);
}
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << toString(r);
}
inline void PrintTo(const EdgeInsets& i, std::ostream* os)
{
    *os << toString(i);
}

} // namespace ui
