#pragma once

#include <yoga/Yoga.h>

#include <cstdint>

// A converted CSS length: a number and its unit, with Yoga's unit codes.
struct QNTValue {
    enum Unit : uint64_t { Undefined = 0, Point = 1, Percent = 2, Auto = 3 };

    float value = 0;
    uint64_t unit = Undefined;

    bool operator==(const QNTValue&) const = default;
    YGValue ygValue() const { return { value, static_cast<YGUnit>(unit) }; }
};

// Four Yoga lengths of an edge shorthand, in CSS order.
struct YGEdgeInsetsValue {
    YGValue top { 0, YGUnitUndefined };
    YGValue right { 0, YGUnitUndefined };
    YGValue bottom { 0, YGUnitUndefined };
    YGValue left { 0, YGUnitUndefined };
};

// What the relative units need of the page: its size (vw, vh, vmax, vmin) and its root font
// size (rem). The page context of a component answers it; a conversion given none counts a zero
// page and the root font size 16.
class QNTUnitContext {
public:
    virtual ~QNTUnitContext() = default;
    virtual double pageWidth() const = 0;
    virtual double pageHeight() const = 0;
    virtual double htmlFontSize() const = 0;

    struct Values {
        double pageWidth = 0, pageHeight = 0, htmlFontSize = 16;
        bool operator==(const Values&) const = default;
    };
    // The three at once, which a context may answer more cheaply than one by one.
    virtual Values values() const { return { pageWidth(), pageHeight(), htmlFontSize() }; }
};
