#pragma once

#include <compare>

namespace ui {

// A place in a sectioned list: the row of a table or the item of a collection view, within its
// section. Ordered by section, then row.
struct IndexPath {
    long row = 0;
    long section = 0;

    // The collection view's name for the position within the section.
    long item() const { return row; }
    static IndexPath forItem(long item, long section) { return { item, section }; }

    bool operator==(const IndexPath&) const = default;
    std::strong_ordering operator<=>(const IndexPath& other) const
    {
        if (auto bySection = section <=> other.section; bySection != 0)
            return bySection;
        return row <=> other.row;
    }
};

} // namespace ui
