// Readable test failure output for the core's value types, shared by every test executable.
#pragma once

#include <ostream>

#include "core/FitPlanner.h"
#include "core/Geometry.h"
#include "core/WindowMatching.h"

namespace gridmoor {

// Prints the core's value types in failed checks. GoogleTest finds these overloads by
// argument-dependent lookup, so they have to stay in the namespace of the types, and they are
// inline because several test sources include the header.
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

inline void PrintTo(const Grid& g, std::ostream* os) {
    *os << g.cols << "x" << g.rows;
}

inline void PrintTo(const Cell& c, std::ostream* os) {
    // Reuses the rectangle's form, giving for example "(120, 130, 100, 210) double".
    PrintTo(c.rect, os);
    *os << (c.isDouble ? " double" : "");
}

inline void PrintTo(const MatchResult& m, std::ostream* os) {
    *os << "pairs [";
    for (const MatchPair& p : m.pairs) {
        *os << " (" << p.saved << ", " << p.live << ")";
    }
    *os << " ] missing [";
    for (int s : m.missing) {
        *os << " " << s;
    }
    *os << " ] extra [";
    for (int l : m.extra) {
        *os << " " << l;
    }
    *os << " ]";
}

}  // namespace gridmoor
