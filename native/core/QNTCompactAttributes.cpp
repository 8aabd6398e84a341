/*
 * Packs a component's attributes into one allocation: the entry count, then the entries sorted by
 * name, then the characters of the names and texts. Entries refer to their characters by offset
 * and length, counted from the start of the character area, so the block can change owner without
 * being rewritten. The constructor fills the block; the readers work on it in place and hand out
 * views that last only as long as it does.
 */
#include "native/core/QNTCompactAttributes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// The block's head: the number of entries (a size_t, so that the entries after it stay aligned).
constexpr size_t headSize = sizeof(size_t);

} // namespace

// Sorts indexes, not the pairs themselves, then drops the earlier duplicates. For b=1, a=2, b=3
// the sorted indexes are 1, 0, 2; index 0 is followed by the same name and falls out, which leaves
// a=2, b=3.
QNTCompactAttributes::QNTCompactAttributes(std::span<const QNTHookCommandReader::Pair> pairs)
{
    // The last pair of each name, in the names' order: sorted stably, by insertion for a few (a
    // component has a few attributes; room on the stack) and otherwise by merging (a hand-made
    // stream may give thousands).
    constexpr size_t few = 16;
    size_t onStack[few];
    std::vector<size_t> onHeap;
    size_t* order = onStack;
    if (pairs.size() > few) {
        onHeap.resize(pairs.size());
        order = onHeap.data();
    }
    auto byName = [&](size_t a, size_t b) { return pairs[a].name < pairs[b].name; };
    for (size_t i = 0; i < pairs.size(); ++i) {
        size_t at = i;
        if (pairs.size() <= few) {
            // Moves only past names that are strictly greater, so equal names keep the stream's
            // order. The choice of the last one below depends on that.
            for (; at > 0 && byName(i, order[at - 1]); --at)
                order[at] = order[at - 1];
        }
        // With more than 16 pairs nothing was shifted, so this simply fills in 0, 1, 2 and so on
        // for the merge sort.
        order[at] = i;
    }
    if (pairs.size() > few)
        std::stable_sort(order, order + pairs.size(), byName);
    size_t keptCount = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i + 1 < pairs.size() && pairs[order[i + 1]].name == pairs[order[i]].name)
            continue;
        // Compacting in place works because keptCount is never ahead of i: no index is overwritten
        // before it is read.
        order[keptCount++] = order[i];
    }
    std::span<const size_t> kept(order, keptCount);
    size_t characterCount = 0;
    for (size_t index : kept) {
        characterCount += pairs[index].name.size();
        if (pairs[index].value.kind == Item::String)
            characterCount += pairs[index].value.text.size();
    }
    // Offsets and lengths are stored in 32 bits; this check, made before the allocation, keeps the
    // narrowing casts below exact.
    if (characterCount > std::numeric_limits<uint32_t>::max())
        throw std::length_error("attributes too long");
    size_t size = headSize + kept.size() * sizeof(Entry) + characterCount;
    m_block = std::make_unique_for_overwrite<std::byte[]>(size);
    size_t count = kept.size();
    std::memcpy(m_block.get(), &count, sizeof count);
    auto* entry = reinterpret_cast<Entry*>(m_block.get() + headSize);
    char* characters = reinterpret_cast<char*>(m_block.get() + headSize + kept.size() * sizeof(Entry));
    uint32_t at = 0;
    // Appends a text and records where it went. For id="box" and x=7 the area is "idboxx": "id" at
    // 0, "box" at 2, "x" at 5, six characters as counted above.
    auto put = [&](std::string_view text, uint32_t& offset, uint32_t& length) {
        offset = at;
        length = static_cast<uint32_t>(text.size());
        if (!text.empty())
            std::memcpy(characters + at, text.data(), text.size());
        at += length;
    };
    for (size_t index : kept) {
        const auto& pair = pairs[index];
        // The block starts as raw bytes, so each entry has to be constructed in its place before
        // its fields are set.
        Entry* made = new (entry++) Entry {};
        put(pair.name, made->nameAt, made->nameLength);
        made->kind = pair.value.kind;
        made->textAt = made->textLength = 0;
        if (pair.value.kind == Item::String)
            put(pair.value.text, made->textAt, made->textLength);
        else if (pair.value.kind == Item::Integer)
            made->integer = pair.value.integer;
        else
            made->number = pair.value.number;
    }
}

size_t QNTCompactAttributes::size() const
{
    // An object without a block counts as empty, which keeps the loops over size() from reaching
    // entries() with no block behind it.
    if (!m_block)
        return 0;
    size_t count;
    std::memcpy(&count, m_block.get(), sizeof count);
    return count;
}

const QNTCompactAttributes::Entry* QNTCompactAttributes::entries() const
{
    return reinterpret_cast<const Entry*>(m_block.get() + headSize);
}

// The area starts right after the last entry, so its place follows from the stored count and a
// block must exist.
const char* QNTCompactAttributes::characters() const
{
    return reinterpret_cast<const char*>(m_block.get() + headSize + size() * sizeof(Entry));
}

// The index must be below size(); it is not checked here or in itemAt.
std::string_view QNTCompactAttributes::nameAt(size_t index) const
{
    const Entry& entry = entries()[index];
    return { characters() + entry.nameAt, entry.nameLength };
}

QNTCompactAttributes::Item QNTCompactAttributes::itemAt(size_t index) const
{
    const Entry& entry = entries()[index];
    Item item;
    item.kind = entry.kind;
    // The text is a view into the block, not a copy, so it must not be kept past the block's life.
    if (entry.kind == Item::String)
        item.text = { characters() + entry.textAt, entry.textLength };
    else if (entry.kind == Item::Integer)
        item.integer = entry.integer;
    else if (entry.kind == Item::Number)
        item.number = entry.number;
    return item;
}

std::optional<QNTCompactAttributes::Item> QNTCompactAttributes::find(std::string_view name) const
{
    // A component has few attributes: one pass.
    for (size_t i = 0, count = size(); i < count; ++i) {
        if (nameAt(i) == name)
            return itemAt(i);
    }
    return std::nullopt;
}

// Looks at string values only, not at names or numbers. An empty prefix matches as soon as there
// is one string value, even an empty one.
bool QNTCompactAttributes::anyTextStartsWith(std::string_view prefix) const
{
    for (size_t i = 0, count = size(); i < count; ++i) {
        const Entry& entry = entries()[i];
        if (entry.kind == Item::String
            && std::string_view(characters() + entry.textAt, entry.textLength).starts_with(prefix))
            return true;
    }
    return false;
}

// The hint at the end is right for each entry because the constructor left the names sorted and
// without duplicates; a change to that order would make the insertions slower.
base::Value QNTCompactAttributes::toValue() const
{
    base::Value dictionary = base::Value::object();
    auto& object = dictionary.get_ref<base::Value::object_t&>();
    // In order: each goes at the end.
    forEach([&](std::string_view name, const Item& item) { object.emplace_hint(object.end(), name, item.value()); });
    return dictionary;
}
