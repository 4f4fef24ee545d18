// Points, sizes and rectangles in the top-left-origin, y-down coordinate space of window frames.
#pragma once

namespace gridmoor {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

// A rectangle as origin plus size. The edge accessors read it in standardised form (a negative
// width or height counts as its absolute value, spanning towards smaller coordinates), the way the
// platform's own rectangle accessors do; origin() and size() give the stored fields unchanged.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return width < 0 ? x + width : x; }
    constexpr double maxX() const { return width < 0 ? x : x + width; }
    constexpr double midX() const { return (minX() + maxX()) * 0.5; }
    constexpr double minY() const { return height < 0 ? y + height : y; }
    constexpr double maxY() const { return height < 0 ? y : y + height; }
    constexpr double midY() const { return (minY() + maxY()) * 0.5; }

    constexpr Point origin() const { return {x, y}; }
    constexpr Size size() const { return {width, height}; }

    // The same rectangle with a non-negative width and height.
    constexpr Rect standardized() const {
        return {minX(), minY(), maxX() - minX(), maxY() - minY()};
    }

    // Half-open on purpose: a point on a shared edge of two adjacent screens belongs to exactly
    // one.
    constexpr bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    bool operator==(const Rect&) const = default;
};

constexpr Point center(const Rect& r) {
    return {r.midX(), r.midY()};
}

}  // namespace gridmoor
