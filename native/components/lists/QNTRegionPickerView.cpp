/*
 * Serves three dependent picker columns from one parsed JSON tree shared by the whole process. The
 * view stores no column contents: it keeps three row indexes, and each question about rows or
 * titles walks the tree from the root along those indexes. Choosing a row or setting labels
 * therefore has to update the indexes first and reload the columns afterwards. Missing or
 * malformed levels turn into null pointers on the way down, which end as zero rows and empty
 * texts.
 */
#include "native/components/lists/QNTRegionPickerView.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "native/core/QNTFileManager.h"
#include "platform/base/FileUtils.h"

#include <mutex>

QNT_REGISTER_PICKER_REGION_VIEW(QNTRegionPickerView);

namespace {

std::mutex& qntRegionListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const base::Value>& qntRegionListCache()
{
    static std::shared_ptr<const base::Value> list;
    return list;
}

// The text an entry shows: texts as they are, numbers as their text, other values as their JSON;
// the empty text for none.
std::string qntRegionDescription(const base::Value* entry)
{
    if (!entry || entry->is_null())
        return "";
    if (entry->is_string())
        return entry->get<std::string>();
    if (entry->is_number())
        return stringValueOf(*entry, "");
    return base::toJSON(*entry);
}

} // namespace

// The list is taken once, here. The shared pointer keeps it alive for this view even after the
// cache is reset, and a view built while the file can't be read stays empty.
QNTRegionPickerView::QNTRegionPickerView(const ui::Rect& frame)
    : ui::PickerView(frame)
    , m_list(allCityList())
{
}

std::shared_ptr<QNTRegionPickerView> QNTRegionPickerView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<QNTRegionPickerView>(frame);
    // This can't move into the constructor, as it needs the finished shared pointer.
    view->setDataSource(view);
    view->setDelegate(view);
    return view;
}

std::shared_ptr<const base::Value> QNTRegionPickerView::allCityList()
{
    // Held through reading and parsing, so simultaneous first calls parse the file once and later
    // ones get the same object.
    std::lock_guard lock(qntRegionListMutex());
    auto& cached = qntRegionListCache();
    if (cached)
        return cached;
    auto text = base::FileUtils::readText(QNTFileManager::filePathInResourceBundle("city.json"));
    if (!text)
        return nullptr;
    base::Value list = base::parseJSON(text.value());
    if (list.is_discarded() || !list.is_array())
        return nullptr;
    cached = std::make_shared<const base::Value>(std::move(list));
    return cached;
}

void QNTRegionPickerView::resetCityListForTesting()
{
    std::lock_guard lock(qntRegionListMutex());
    qntRegionListCache().reset();
}

const base::Value& QNTRegionPickerView::dataArray() const
{
    static const base::Value empty = base::Value::array();
    return m_list ? *m_list : empty;
}

const base::Value* QNTRegionPickerView::objectAt(const base::Value* level, size_t index)
{
    if (!level || !level->is_array() || index >= level->size())
        return nullptr;
    const base::Value& entry = (*level)[index];
    return entry.is_object() ? &entry : nullptr;
}

const base::Value* QNTRegionPickerView::childrenOf(const base::Value* entry) const
{
    const base::Value* children = entry ? objectForKey(*entry, m_childrenKey) : nullptr;
    return children && children->is_array() ? children : nullptr;
}

const base::Value* QNTRegionPickerView::levelOfComponent(size_t component) const
{
    const base::Value* level = &dataArray();
    // Reads one index per column to the left: for component 2 with indexes { 3, 1, 0 } it goes to
    // row 3, its children, row 1, and returns that entry's children. Callers keep component below
    // columnCount, which bounds the index.
    for (size_t column = 0; column < component && level; ++column)
        level = childrenOf(objectAt(level, m_selectedIndexArray[column]));
    return level;
}

size_t QNTRegionPickerView::numberOfRowsInComponent(ui::PickerView&, size_t component)
{
    if (component >= columnCount)
        return 0;
    const base::Value* level = levelOfComponent(component);
    return level && level->is_array() ? level->size() : 0;
}

std::optional<std::string> QNTRegionPickerView::titleForRow(ui::PickerView&, size_t row, size_t component)
{
    if (component >= columnCount)
        return std::string();
    const base::Value* entry = objectAt(levelOfComponent(component), row);
    return qntRegionDescription(entry ? objectForKey(*entry, m_dataKey) : nullptr);
}

void QNTRegionPickerView::didSelectRow(ui::PickerView&, size_t row, size_t component)
{
    switch (component) {
    case 0:
        // Set before the reloads, because the reloaded columns find their rows through these
        // indexes.
        m_selectedIndexArray = { row, 0, 0 };
        reloadComponent(1);
        selectRow(0, 1, false);
        reloadComponent(2);
        selectRow(0, 2, false);
        break;
    case 1:
        m_selectedIndexArray[1] = row;
        m_selectedIndexArray[2] = 0;
        reloadComponent(2);
        selectRow(0, 2, false);
        break;
    case 2:
        m_selectedIndexArray[2] = row;
        break;
    default:
        break;
    }
}

void QNTRegionPickerView::setSelectedValue(const base::Value& labels)
{
    if (!labels.is_array() || labels.size() != columnCount)
        return;
    // Cleared first, so that a column without a match, or below a missing level, stays at row 0.
    m_selectedIndexArray = { 0, 0, 0 };
    const base::Value* level = &dataArray();
    for (size_t column = 0; column < columnCount && level; ++column) {
        std::string wanted = qntRegionDescription(&labels[column]);
        for (size_t row = 0; row < level->size(); ++row) {
            const base::Value* entry = objectAt(level, row);
            const base::Value* label = entry ? objectForKey(*entry, m_dataKey) : nullptr;
            // Only text labels can match. A wanted number is turned into text first, so 5 finds
            // the label "5" but not an entry whose label is the number 5.
            if (label && label->is_string() && label->get<std::string>() == wanted) {
                m_selectedIndexArray[column] = row;
                break;
            }
        }
        level = childrenOf(objectAt(level, m_selectedIndexArray[column]));
    }
    // Reloading waits until all three indexes are final; reloading inside the loop would show
    // columns of a half-made selection.
    reloadAllComponents();
    for (size_t column = 0; column < columnCount; ++column)
        selectRow(m_selectedIndexArray[column], column, false);
}

base::Value QNTRegionPickerView::getDataWithKey(const std::string& key) const
{
    base::Value result = base::Value::array();
    const base::Value* level = &dataArray();
    for (size_t column = 0; column < columnCount; ++column) {
        const base::Value* entry = objectAt(level, m_selectedIndexArray[column]);
        // A missing entry still adds an empty text, so positions keep matching the columns.
        result.push_back(qntRegionDescription(entry ? objectForKey(*entry, key) : nullptr));
        level = childrenOf(entry);
    }
    return result;
}
