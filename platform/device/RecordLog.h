#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace device {

// What the simulated device shows the user (a composed message, a picker's types) is kept for
// reading back, the most recent few only: a page presenting in a loop does not grow it.
inline constexpr std::size_t recordLogLimit = 32;

template <class T> void appendRecord(std::vector<T>& records, T value)
{
    if (records.size() >= recordLogLimit)
        records.erase(records.begin());
    records.push_back(std::move(value));
}

} // namespace device
