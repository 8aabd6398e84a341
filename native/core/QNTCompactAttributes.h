#pragma once

#include "native/core/QNTHookBatch.h"
#include "platform/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// A component's attributes as the page's operation stream gives them (texts, numbers, booleans,
// null), in one block of memory: the names sorted and each once (a later value of a name replaces
// an earlier one), as in the dictionary they stand for, and the texts inside the block. A plain
// view keeps its attributes so until something asks for them as a dictionary (see
// QNTBaseComponent::attributes): a dictionary of heap texts costs a page of a thousand components
// about half a kilobyte each. Values convert to the dictionary's as the stream's items do
// (QNTHookBatchReader::Item::value).
class QNTCompactAttributes {
public:
    using Item = QNTHookBatchReader::Item;

    QNTCompactAttributes() = default;
    explicit QNTCompactAttributes(std::span<const QNTHookCommandReader::Pair> pairs);
    QNTCompactAttributes(QNTCompactAttributes&&) noexcept = default;
    QNTCompactAttributes& operator=(QNTCompactAttributes&&) noexcept = default;

    // Whether it holds a block (made from pairs, none of them, or not).
    explicit operator bool() const { return m_block != nullptr; }
    size_t size() const;
    bool empty() const { return size() == 0; }
    // The value given for `name`; its text points into the block.
    std::optional<Item> find(std::string_view name) const;
    // Whether a text value begins with `prefix`.
    bool anyTextStartsWith(std::string_view prefix) const;
    // Each name and value, in the names' order.
    template <typename Each> void forEach(Each each) const
    {
        for (size_t i = 0, count = size(); i < count; ++i)
            each(nameAt(i), itemAt(i));
    }
    // The dictionary (an empty one for none).
    base::Value toValue() const;

private:
    struct Entry {
        uint32_t nameAt, nameLength, textAt, textLength;
        Item::Kind kind;
        union {
            int64_t integer;
            double number;
        };
    };
    const Entry* entries() const;
    const char* characters() const;
    std::string_view nameAt(size_t index) const;
    Item itemAt(size_t index) const;

    // The count, the entries, then the characters of every name and text.
    std::unique_ptr<std::byte[]> m_block;
};
