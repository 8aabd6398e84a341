/*
 * Runs a scrolling grid over an array of data items that the page script loads and edits. The
 * script methods change m_dataArray first and then tell the collection view, which asks back
 * through the Responder for the item count and the cells, while the layout asks the grid for item,
 * header and footer lengths. Cell content comes from copies of the child cell templates or, when
 * there are none, from components the page script makes and updates. View, layout and responder
 * are made together on first use. Script calls may dispose the grid, so cellForItem checks for
 * that on its way.
 */
#include "native/components/lists/QNTGridViewComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTCollectionView.h"
#include "native/components/lists/QNTCollectionViewCell.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/components/lists/QNTListViewComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/css/QNTConvert.h"

#include "platform/base/Numbers.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTGridViewComponent, QNTScrollViewBaseComponent)
{
    cls.instanceMethod("jsmethod_load:", [](QNTGridViewComponent& self, XQValue argument) {
        self.jsmethod_load(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_insert:", [](QNTGridViewComponent& self, XQValue argument) {
        self.jsmethod_insert(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_delete:", [](QNTGridViewComponent& self, XQValue argument) {
        self.jsmethod_delete(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_update:", [](QNTGridViewComponent& self, XQValue argument) {
        self.jsmethod_update(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_scrollTo:", [](QNTGridViewComponent& self, XQValue argument) {
        self.jsmethod_scrollTo(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("grid-view", QNTGridViewComponent);

namespace {

// A null entry counts as a missing one. For the script methods this means that "index": null
// appends in an insert and falls back to the plain scroll in scrollTo.
const base::Value* gridEntryOf(const base::Value& dict, const char* key)
{
    auto found = dict.find(key);
    return found == dict.end() || found->is_null() ? nullptr : &*found;
}

// A positive length under `key` of a dictionary item (its whole part when `whole`), else 0.
double gridItemLength(const base::Value& item, const char* key, bool whole)
{
    // Items may be plain texts or numbers, which carry no length of their own. With `whole`, 88.7
    // becomes 88 and 0.6 becomes 0, which the callers take as no fixed length.
    if (!item.is_object())
        return 0;
    double value = numberValueForKey(item, key, base::NumberKind::Length, 0);
    return whole ? std::trunc(value) : value;
}

// A length attribute as the layout takes it: its number as a length, fraction dropped.
unsigned long gridLengthOf(const std::string& text, const QNTUnitContext* units)
{
    // A value the length bound does not accept ends as 0.
    auto length = base::boundedNumber(QNTConvert::convertValue(text, units).value, base::NumberKind::Length);
    return base::boundedInteger<unsigned long>(length.value_or(0));
}

} // namespace

// The collection view's data source and delegate: the grid while it lives and is not disposed;
// scroll reports go to the grid's scroll handling.
class QNTGridViewComponent::Responder final : public ui::CollectionViewDataSource,
                                              public ui::CollectionViewDelegate {
public:
    // The grid owns the responder through m_responder, so the way back is a weak pointer; a strong
    // one would keep both alive for good.
    explicit Responder(const std::shared_ptr<QNTGridViewComponent>& grid)
        : m_grid(grid)
    {
    }

    long numberOfItemsInSection(ui::CollectionView&, long section) override
    {
        // The grid has a single section, 0; another section, or a grid that is gone or disposed,
        // counts no items.
        auto grid = this->grid();
        return grid && section == 0 ? grid->numberOfItems() : 0;
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, const ui::IndexPath& path) override
    {
        auto grid = this->grid();
        return grid ? grid->cellForItem(view, path) : nullptr;
    }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override
    {
        if (auto grid = this->grid())
            grid->scrollViewDidScroll(scrollView);
    }
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override
    {
        if (auto grid = this->grid())
            grid->scrollViewWillBeginDragging(scrollView);
    }
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override
    {
        if (auto grid = this->grid())
            grid->scrollViewDidEndDragging(scrollView, willDecelerate);
    }
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override
    {
        if (auto grid = this->grid())
            grid->scrollViewDidEndDecelerating(scrollView);
    }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override
    {
        if (auto grid = this->grid())
            grid->scrollViewDidEndScrollingAnimation(scrollView);
    }
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override
    {
        if (auto grid = this->grid())
            grid->scrollViewDidScrollToTop(scrollView);
    }

private:
    // The caller holds the returned pointer for the length of its call, so the grid cannot be
    // destroyed in the middle of a callback.
    std::shared_ptr<QNTGridViewComponent> grid() const
    {
        auto grid = m_grid.lock();
        return grid && !grid->isDisposed() ? grid : nullptr;
    }

    std::weak_ptr<QNTGridViewComponent> m_grid;
};

QNTGridViewComponent::QNTGridViewComponent() = default;

QNTGridViewComponent::~QNTGridViewComponent()
{
    // The collection view is shared and may outlive the grid, so both links to the responder are
    // cut. The member is tested directly because collectionView() would make a view just to take
    // it apart.
    if (m_collectionView) {
        m_collectionView->setDelegate({});
        m_collectionView->setDataSource({});
    }
}

void QNTGridViewComponent::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    QNTScrollViewBaseComponent::setupWithAttributes(attributes, pageContext);
    m_dataArray.clear();
    m_cellComponents.clear();
}

const std::shared_ptr<QNTGridViewLayout>& QNTGridViewComponent::gridLayout()
{
    // Called for its side effect: m_layout is null until the collection view has been made.
    collectionView();
    return m_layout;
}

const std::shared_ptr<QNTCollectionView>& QNTGridViewComponent::collectionView()
{
    // The layout comes first because the view is created with it. Both get their links back to the
    // grid here, so code that needs the view or the layout goes through the two getters, while
    // teardown code tests m_collectionView so as not to create one.
    if (!m_collectionView) {
        auto self = std::static_pointer_cast<QNTGridViewComponent>(sharedComponent());
        m_layout = std::make_shared<QNTGridViewLayout>();
        m_layout->setDelegate(std::static_pointer_cast<QNTGridViewLayoutDelegate>(self));
        m_collectionView = QNTCollectionView::create({}, m_layout);
        m_collectionView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
        m_responder = std::make_shared<Responder>(self);
        m_collectionView->setDataSource(m_responder);
        m_collectionView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(m_responder));
        m_collectionView->setAllowsSelection(false);
        // The page's keyboard behavior is copied once, when the view is made; without a context or
        // page the view keeps its own default.
        if (auto context = pageContext()) {
            if (auto page = context->page())
                m_collectionView->setKeyboardDismissMode(page->scrollView()->keyboardDismissMode());
        }
        m_collectionView->setBackgroundColor(ui::Color::clear());
    }
    return m_collectionView;
}

std::shared_ptr<ui::ScrollView> QNTGridViewComponent::scrollView()
{
    return collectionView();
}

void QNTGridViewComponent::loadContentView()
{
    QNTScrollViewBaseComponent::loadContentView();
    setContentView(collectionView());
}

void QNTGridViewComponent::viewDidLoad()
{
    QNTScrollViewBaseComponent::viewDidLoad();
    // The scroll direction is fixed from scrollX after the base class has loaded. The methods here
    // ask the layout's isVertical, not scrollX, so the layout is the one source for the axis.
    gridLayout()->setScrollDirection(scrollX() ? 1 : 0);
}

void QNTGridViewComponent::viewDidLayoutSubviews()
{
    QNTScrollViewBaseComponent::viewDidLayoutSubviews();
    // Only the length across the scroll axis matters for measuring the two ends. A vertical grid
    // going from 320 to 375 wide measures them again, while a change of its height alone does not.
    if (gridLayout()->isVertical() ? widthChanged() : heightChanged()) {
        layoutHeader();
        layoutFooter();
    }
}

// Header and footer ----------------------------------------------------------------------------------

void QNTGridViewComponent::layoutEnd(const std::shared_ptr<QNTComponent>& end, bool header)
{
    const auto& collection = collectionView();
    ui::Size size = collection->bounds().size;
    // An end cannot be measured against an empty view. When the view gets its size,
    // viewDidLayoutSubviews comes back here.
    if (!end || size.width == 0 || size.height == 0)
        return;
    // Installed once per end component and kept until the end is replaced or removed. The grid
    // holds the end and the end holds this handler, so the handler captures weak pointers to avoid
    // a cycle. Handing the view over in the handler, not after the call below, also covers later
    // layouts the end goes through by itself.
    if (!end->layoutHandler()) {
        std::weak_ptr<QNTCollectionView> weakCollection = collection;
        std::weak_ptr<QNTComponent> weakGrid = sharedComponent();
        end->setLayoutHandler([weakGrid, weakCollection, header](QNTComponent& laidOut, bool) {
            auto grid = weakGrid.lock();
            auto shown = weakCollection.lock();
            if (!grid || !shown || grid->isDisposed())
                return;
            // Setting the view again tells the layout that its size changed.
            if (header)
                shown->setCollectionHeaderView(laidOut.view());
            else
                shown->setCollectionFooterView(laidOut.view());
        });
    }
    // The end gets the view's full size as its frame of reference. A vertical grid passes 2 and
    // later reads the resulting height; a horizontal one passes 1 and reads the width.
    end->applyLayoutWithSize(size, gridLayout()->isVertical() ? 2 : 1);
}

void QNTGridViewComponent::layoutHeader()
{
    layoutEnd(m_headerComponent, true);
}

void QNTGridViewComponent::layoutFooter()
{
    layoutEnd(m_footerComponent, false);
}

double QNTGridViewComponent::headerHeightForGridViewLayout(QNTGridViewLayout& layout)
{
    // Despite the name, this is the length along the scroll axis: a header measured 375 by 60
    // takes 60 in a vertical grid, and in a horizontal one its width counts. It reads the last
    // measured frame and starts no layout, so layoutHeader must have run for it to be current.
    if (!m_headerComponent)
        return 0;
    const ui::Size& size = m_headerComponent->calculatedFrame().size;
    return layout.isVertical() ? size.height : size.width;
}

double QNTGridViewComponent::footerHeightForGridViewLayout(QNTGridViewLayout& layout)
{
    // Same rule as for the header: the last measured length along the scroll axis, 0 without a
    // footer.
    if (!m_footerComponent)
        return 0;
    const ui::Size& size = m_footerComponent->calculatedFrame().size;
    return layout.isVertical() ? size.height : size.width;
}

// Children -----------------------------------------------------------------------------------------------

void QNTGridViewComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    // Cells given as children are templates, kept aside for copying and not passed to the base
    // class, so they do not appear as content. `index` matters just for children that are neither
    // cell, header nor footer.
    if (auto cell = std::dynamic_pointer_cast<QNTCellComponent>(child)) {
        QNTListKeepTemplate(*this, m_cellComponents, cell);
        return;
    }
    if (auto header = std::dynamic_pointer_cast<QNTListHeaderComponent>(child)) {
        // The base class does not see this child, so its scroll component and parent are set by
        // hand.
        header->setScrollComponent(sharedComponent());
        header->setSupercomponent(sharedComponent());
        // A replaced header loses its handler, since a late layout of it would otherwise put its
        // view back in place of the new one. Adding the same header again keeps the handler.
        if (m_headerComponent && m_headerComponent != header)
            m_headerComponent->setLayoutHandler({});
        m_headerComponent = header;
        layoutHeader();
        return;
    }
    if (auto footer = std::dynamic_pointer_cast<QNTListFooterComponent>(child)) {
        footer->setScrollComponent(sharedComponent());
        footer->setSupercomponent(sharedComponent());
        // As with the header, the old footer must not be able to put itself back.
        if (m_footerComponent && m_footerComponent != footer)
            m_footerComponent->setLayoutHandler({});
        m_footerComponent = footer;
        layoutFooter();
        return;
    }
    QNTScrollViewBaseComponent::addSubcomponent(child, index);
}

void QNTGridViewComponent::_removeSubcomponent(const std::shared_ptr<QNTComponent>& child)
{
    QNTScrollViewBaseComponent::_removeSubcomponent(child);
    if (!child)
        return;
    auto page = pageContext() ? pageContext()->page() : nullptr;
    // The slot is emptied first: destroying the component leaves its parent, which comes back here.
    if (child == m_headerComponent) {
        // The local pointer keeps the header alive through the steps below. On the second visit
        // the slot no longer matches, so the nested call does not destroy it again.
        auto header = std::move(m_headerComponent);
        m_headerComponent = nullptr;
        // The handler goes before the view is taken off, so no layout during the teardown can set
        // the header view again.
        header->setLayoutHandler({});
        if (m_collectionView)
            m_collectionView->setCollectionHeaderView(nullptr);
        if (page)
            page->componentManager()->destroyComponent(header);
    } else if (child == m_footerComponent) {
        auto footer = std::move(m_footerComponent);
        m_footerComponent = nullptr;
        footer->setLayoutHandler({});
        if (m_collectionView)
            m_collectionView->setCollectionFooterView(nullptr);
        if (page)
            page->componentManager()->destroyComponent(footer);
    }
}

void QNTGridViewComponent::dispose()
{
    QNTScrollViewBaseComponent::dispose();
    // Collects the refs of components whose cells still exist, both copies of templates and those
    // made by the page script. Cells that have gone or stayed empty are skipped, and the cleared
    // list makes a repeated run yield nothing.
    auto takeMadeCells = [this](std::vector<std::string>& refs) {
        for (const auto& weak : m_madeCells) {
            if (auto cell = weak.lock(); cell && cell->component())
                refs.push_back(cell->component()->ref());
        }
        m_madeCells.clear();
    };
    QNTDisposeListParts(*this, takeMadeCells, m_cellComponents, m_headerComponent, m_footerComponent);
}

// Attributes -----------------------------------------------------------------------------------------------

void QNTGridViewComponent::setAttribute(const base::Value& changed)
{
    QNTScrollViewBaseComponent::setAttribute(changed);
    const auto& layout = gridLayout();
    const QNTUnitContext* units = pageContext().get();
    // Layout settings are written one by one, but the cells are reloaded at most once, at the end.
    // A key missing from `changed` leaves its setting as it is.
    bool reload = false;
    if (auto count = stringValueForKey(changed, "column-count")) {
        // The layout lowers the count to the columns its width holds.
        int64_t value = integerValueForKey(changed, "column-count", base::NumberKind::Count, 0);
        layout->setColumnCount(static_cast<unsigned long>(value));
        reload = true;
    }
    if (auto width = stringValueForKey(changed, "column-width")) {
        layout->setColumnWidth(gridLengthOf(*width, units));
        reload = true;
    }
    if (auto spacing = stringValueForKey(changed, "vertical-spacing")) {
        layout->setVerticalSpacing(gridLengthOf(*spacing, units));
        reload = true;
    }
    if (auto spacing = stringValueForKey(changed, "horizontal-spacing")) {
        layout->setHorizontalSpacing(gridLengthOf(*spacing, units));
        reload = true;
    }
    // An unknown word keeps the current mode, though the reload still happens.
    if (auto mode = stringValueForKey(changed, "stretch-mode")) {
        if (*mode == "none")
            layout->setStretchMode(QNTGridViewLayout::StretchNone);
        else if (*mode == "columnWidth")
            layout->setStretchMode(QNTGridViewLayout::StretchColumnWidth);
        else if (*mode == "spacingWidth")
            layout->setStretchMode(QNTGridViewLayout::StretchSpacingWidth);
        reload = true;
    }
    if (stringValueForKey(changed, "aspect-ratio")) {
        // 0 stands for no ratio, which sends the item size on to the estimate; a negative value is
        // treated the same way.
        double value = numberValueForKey(changed, "aspect-ratio", base::NumberKind::Scale, 0);
        layout->setAspectRatio(value > 0 ? value : 0);
        reload = true;
    }
    if (auto inset = stringValueForKey(changed, "inset")) {
        ui::EdgeInsets insets = QNTConvert::convertEdgeInsets(*inset, units);
        // Each edge is bounded by itself, so one unusable edge becomes 0 and the others stay.
        auto clean
            = [](double value) { return base::boundedNumber(value, base::NumberKind::Length).value_or(0); };
        layout->setSectionInset({ clean(insets.top), clean(insets.left), clean(insets.bottom), clean(insets.right) });
        reload = true;
    }
    // This does not ask for a reload: the value is read the next time the layout asks for an item
    // size. In a vertical grid the next cell measured overwrites it.
    if (stringValueForKey(changed, "estimated-column-height"))
        m_estimatedColumnHeight
            = numberValueForKey(changed, "estimated-column-height", base::NumberKind::Length, 0);
    if (reload)
        collectionView()->reloadData();
}

// Cells ------------------------------------------------------------------------------------------------------

std::string QNTGridViewComponent::cellTypeOfItem(const base::Value& item) const
{
    return QNTListCellTypeOfItem(*this, item);
}

std::shared_ptr<QNTCellComponent> QNTGridViewComponent::templateForCellType(const std::string& type) const
{
    return QNTListTemplateForCellType(m_cellComponents, type);
}

double QNTGridViewComponent::gridViewLayoutItemSizeForColumnWidth(
    QNTGridViewLayout& layout, double columnWidth, const ui::IndexPath& indexPath)
{
    // Answers the item's length along the scroll axis before its cell exists. The order is the
    // item's own length, a definite length in its template's style, the aspect ratio, then the
    // estimate. cellForItem follows the same order, so a new rule has to go into both. An index
    // outside the data skips to the ratio.
    bool vertical = layout.isVertical();
    const base::Value* item = indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < m_dataArray.size()
        ? &m_dataArray[static_cast<size_t>(indexPath.row)]
        : nullptr;
    if (item) {
        if (double fixed = gridItemLength(*item, vertical ? "itemHeight" : "itemWidth", true); fixed > 0)
            return fixed;
        // Without templates the cells come from the page script and nothing is known about their
        // style yet, so the search is skipped.
        if (auto served = m_cellComponents.empty() ? nullptr : templateForCellType(cellTypeOfItem(*item))) {
            // The template itself is just copied, not shown, so its style is taken in here before
            // its lengths are asked for.
            served->takeStyleUnshown();
            ui::Size bounds = collectionView()->bounds().size;
            if (vertical && served->_heightIsDeterminate())
                return served->_determinateHeightValue(bounds.height);
            if (!vertical && served->_widthIsDeterminate())
                return served->_determinateWidthValue(bounds.width);
        }
    }
    // The ratio is width over height: with 1.5 and a column 150 wide, a vertical grid answers 150
    // / 1.5 = 100 and a horizontal one 150 * 1.5 = 225.
    double ratio = layout.aspectRatio();
    if (ratio > 0)
        return vertical ? columnWidth / ratio : columnWidth * ratio;
    // With no estimate from the attribute or from a measured cell, 100 is used until the cell
    // itself is laid out.
    return m_estimatedColumnHeight > 0 ? m_estimatedColumnHeight : 100;
}

void QNTGridViewComponent::attachCellComponent(
    QNTCollectionViewCell& cell, const std::string& type, const base::Value& item, long number)
{
    // As soon as one template exists the page script is not asked for cells; a type without a
    // template leaves the cell empty. Each cell gets its own copy because cells of the same type
    // are on screen together.
    if (!m_cellComponents.empty()) {
        if (auto served = templateForCellType(type))
            cell.setComponent(std::dynamic_pointer_cast<QNTCellComponent>(served->copy()));
        return;
    }
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!page)
        return;
    // The script builds the component and answers its ref, which is then looked up on the page.
    // The script may dispose the grid meanwhile, hence the check before anything else is touched.
    auto made = page->invokeCreateCell({ base::Value(ref()), base::Value(type), item, base::Value(number) });
    if (isDisposed() || !made)
        return;
    auto component
        = std::dynamic_pointer_cast<QNTCellComponent>(page->componentManager()->_componentForRef(*made));
    if (component && !component->isDisposed()) {
        component->setScrollComponent(sharedComponent());
        cell.setComponent(component);
    }
}

std::shared_ptr<ui::CollectionViewCell> QNTGridViewComponent::cellForItem(
    ui::CollectionView& view, const ui::IndexPath& indexPath)
{
    long number = indexPath.row;
    if (number < 0 || static_cast<size_t>(number) >= m_dataArray.size())
        return nullptr;
    // Looks unused, but holds the grid alive while the page script runs further down.
    auto self = sharedComponent();
    // A copy: the page script may change the items while it binds this one.
    base::Value item = m_dataArray[static_cast<size_t>(number)];
    std::string type = cellTypeOfItem(item);
    // The set makes each type register once, and this has to precede the dequeue, which finds the
    // cell class by the type.
    if (m_registeredTypes.insert(type).second)
        view.registerCellClass<QNTCollectionViewCell>(type);
    auto cell = std::dynamic_pointer_cast<QNTCollectionViewCell>(view.dequeueReusableCell(type, indexPath));
    if (!cell)
        return nullptr;
    cell->setIndexPath(indexPath);
    // A reused cell already has its component and is just bound to the new item. A cell left empty
    // by an earlier attempt tries again here.
    if (!cell->component()) {
        cell->setBackgroundColor(std::nullopt);
        cell->setCollectionView(m_collectionView);
        attachCellComponent(*cell, type, item, number);
        if (cell->component()) {
            m_madeCells.push_back(cell);
            // Dropping expired entries at each addition keeps the list from growing with cells
            // that no longer exist.
            std::erase_if(m_madeCells, [](const auto& weak) { return weak.expired(); });
        }
    }
    // Read again because attachCellComponent may have set it. An empty cell is still a valid
    // answer, so the cell is returned, not null.
    auto component = cell->component();
    if (!component || isDisposed())
        return cell;

    const auto& layout = gridLayout();
    bool vertical = layout->isVertical();
    // The column's length across the scroll axis: the width of a cell in a vertical grid, the
    // height in a horizontal one.
    double width = layout->calculatedColumnWidth();
    ui::Size bounds = view.bounds().size;
    ui::Size size;
    unsigned flexibility = 0;
    // With a column of 120 and a ratio of 1.5 the cell is 120 by 80 in a vertical grid and 180 by
    // 120 in a horizontal one.
    double ratio = layout->aspectRatio();
    if (vertical) {
        if (double fixed = gridItemLength(item, "itemHeight", false); fixed > 0)
            size = { width, fixed };
        else if (component->_heightIsDeterminate())
            size = { width, component->_determinateHeightValue(bounds.height) };
        else if (ratio > 0)
            size = { width, width / ratio };
        else {
            // Nothing fixes the height, so the content decides it; the view's height is merely the
            // size the layout starts from.
            size = { width, bounds.height };
            flexibility = 2;
        }
    } else {
        if (double fixed = gridItemLength(item, "itemWidth", false); fixed > 0)
            size = { fixed, width };
        else if (component->_widthIsDeterminate())
            size = { component->_determinateWidthValue(bounds.width), width };
        else if (ratio > 0)
            size = { width * ratio, width };
        else {
            // The mirror case: the width follows the content.
            size = { bounds.width, width };
            flexibility = 1;
        }
    }

    QNTIndexPath path { indexPath.section, number };
    // A copied template binds the item itself. A component made by the script gets its data
    // through invokeUpdateCell, also right after it was made, so bindData passes the path and no
    // item.
    if (!m_cellComponents.empty()) {
        component->bindData(item, path);
    } else {
        if (auto page = pageContext() ? pageContext()->page() : nullptr)
            page->invokeUpdateCell({ base::Value(ref()), base::Value(component->ref()), base::Value(type),
                item, base::Value(number) });
        component->bindData(std::nullopt, path);
    }
    // Binding may run script that disposes the grid, and a disposed grid must not start a layout.
    // The layout comes after the binding because the size depends on the bound content.
    if (isDisposed())
        return cell;
    // The layout pass reports the measured size to the grid layout (the cell's layout handler).
    component->applyLayoutWithSize(size, flexibility);
    // The latest measured height becomes the estimate for items without a size of their own, so
    // the layout's guesses move towards real heights. A horizontal grid keeps the attribute's
    // value.
    if (vertical)
        m_estimatedColumnHeight = component->calculatedFrame().size.height;
    return cell;
}

// Script methods ----------------------------------------------------------------------------------------------

void QNTGridViewComponent::jsmethod_load(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = gridEntryOf(param, "data");
    // An empty array is accepted and clears the grid; anything but an array leaves the items
    // untouched.
    if (!data || !data->is_array())
        return;
    m_dataArray.assign(data->begin(), data->end());
    collectionView()->reloadData();
}

void QNTGridViewComponent::jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = gridEntryOf(param, "data");
    if (!data || !data->is_array() || data->empty())
        return;
    long count = static_cast<long>(m_dataArray.size());
    long n = static_cast<long>(data->size());
    // Without an index the items go to the end. An index that cannot be read drops the whole call
    // instead of appending, and one equal to the count is still valid.
    long at = count;
    if (const base::Value* index = gridEntryOf(param, "index")) {
        auto given = QNTListIndexValue(*index);
        if (!given)
            return;
        at = *given;
    }
    if (at < 0 || at > count)
        return;
    // The array grows before the view is told, because the view asks for the item count while it
    // inserts.
    m_dataArray.insert(m_dataArray.begin() + at, data->begin(), data->end());
    long total = count + n;
    const auto& collection = collectionView();
    const auto& layout = gridLayout();
    bool vertical = layout->isVertical();
    auto mainOf = [vertical](const ui::Rect& frame) { return vertical ? frame.origin.y : frame.origin.x; };
    // The start of the item now at `at`, taken before the insert moves it. It stays empty when
    // appending, or when the layout has no attributes for that item yet.
    std::optional<double> noted;
    if (at + n < total && static_cast<size_t>(at) < layout->attributesArray().size())
        noted = mainOf(layout->attributesArray()[static_cast<size_t>(at)]->frame());
    // The insert and the offset correction happen as one step without animation, so the shift
    // between them is not seen.
    ui::View::performWithoutAnimation([&] {
        std::vector<ui::IndexPath> paths;
        for (long item = at; item < at + n; ++item)
            paths.push_back(ui::IndexPath::forItem(item, 0));
        collection->insertItems(paths);
        // The grid was empty before, so there is no position to keep.
        if (n >= total)
            return;
        if (at != 0) {
            if (at + n >= total || !noted)
                return;
            // The items that were visible stay where they were.
            auto moved = collection->layoutAttributesForItem(ui::IndexPath::forItem(at + n, 0));
            if (!moved)
                return;
            // Inserting three items at index 2 turns item 2 into item 5. If it started at 200 and
            // now starts at 500, the offset grows by 300.
            ui::Point offset = collection->contentOffset();
            (vertical ? offset.y : offset.x) += mainOf(moved->frame()) - *noted;
            collection->setContentOffset(offset);
            return;
        }
        // After an insert at the front, the former first item is item n and is brought to the
        // leading edge.
        collection->scrollToItem(ui::IndexPath::forItem(n, 0),
            vertical ? ui::CollectionViewScrollPosition::Top : ui::CollectionViewScrollPosition::Left, false);
        // Steps back by the header's length, the room that lay before the first item. With a
        // header of 60 and item n starting at 460, the offset becomes 400, leaving the item 60
        // below the edge.
        if (m_headerComponent) {
            ui::Point offset = collection->contentOffset();
            const ui::Size& header = m_headerComponent->calculatedFrame().size;
            (vertical ? offset.y : offset.x) -= vertical ? header.height : header.width;
            collection->setContentOffset(offset);
        }
    });
}

void QNTGridViewComponent::jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* indexs = gridEntryOf(param, "indexs");
    if (!indexs || !indexs->is_array() || indexs->empty())
        return;
    // The indexes are worked out against the present count, before anything is erased. The paths
    // below use the same old numbering, while the array has already shrunk when the view asks for
    // its count.
    auto indexes = QNTListIndexesToDelete(*indexs, m_dataArray.size());
    if (indexes.empty())
        return;
    QNTListEraseIndexes(m_dataArray, indexes);
    std::vector<ui::IndexPath> paths;
    paths.reserve(indexes.size());
    for (long index : indexes)
        paths.push_back(ui::IndexPath::forItem(index, 0));
    const auto& collection = collectionView();
    if (boolValueForKey(param, "animated", true))
        collection->deleteItems(paths);
    else
        ui::View::performWithoutAnimation([&] { collection->deleteItems(paths); });
}

void QNTGridViewComponent::jsmethod_update(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* item = gridEntryOf(param, "item");
    const base::Value* given = gridEntryOf(param, "index");
    // A missing or unreadable index becomes -1 and ends the call at the next check.
    long index = given ? QNTListIndexValue(*given).value_or(-1) : -1;
    if (!item || index < 0 || static_cast<size_t>(index) >= m_dataArray.size())
        return;
    // The new item replaces the old one as a whole; keys it lacks are not carried over.
    m_dataArray[static_cast<size_t>(index)] = *item;
    const auto& collection = collectionView();
    std::vector<ui::IndexPath> paths { ui::IndexPath::forItem(index, 0) };
    if (boolValueForKey(param, "animated", true))
        collection->reloadItems(paths);
    else
        ui::View::performWithoutAnimation([&] { collection->reloadItems(paths); });
}

void QNTGridViewComponent::jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* given = gridEntryOf(param, "index");
    // Without an index this is an ordinary scroll, left to the inherited scrollTo.
    if (!given) {
        scrollTo(context);
        return;
    }
    // Unlike in update, an unreadable index means the first item. In an empty grid the range check
    // stops even that.
    long index = QNTListIndexValue(*given).value_or(0);
    if (index < 0 || static_cast<size_t>(index) >= m_dataArray.size())
        return;
    const auto& collection = collectionView();
    bool vertical = gridLayout()->isVertical();
    std::string behavior = stringValueForKey(param, "behavior", "");
    using Position = ui::CollectionViewScrollPosition;
    Position start = vertical ? Position::Top : Position::Left;
    Position end = vertical ? Position::Bottom : Position::Right;
    Position position = Position::None;
    if (behavior == "upper") {
        position = start;
    } else if (behavior == "center") {
        position = vertical ? Position::CenteredVertically : Position::CenteredHorizontally;
    } else if (behavior == "lower") {
        position = end;
    } else {
        // The nearest end: before the visible items the start, after them the end.
        auto visible = collection->indexPathsForVisibleItems();
        // With rows 10 to 21 visible, index 3 goes to the start, 40 to the end, and 15 keeps None.
        // The first and last entries are taken as the lowest and highest rows.
        if (!visible.empty()) {
            if (index < visible.front().row)
                position = start;
            else if (index > visible.back().row)
                position = end;
        }
    }
    collection->scrollToItem(ui::IndexPath::forItem(index, 0), position, boolValueForKey(param, "animated", true));
}
