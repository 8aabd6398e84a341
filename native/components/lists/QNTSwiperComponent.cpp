/*
 * Feeds a carousel view with pages and turns its reports into script events. Pages come from one
 * of three sources: the swiper items themselves, clones of the first item bound to loaded data, or
 * components made by the page script. m_shouldReuse and whether m_swiperItemList is empty decide
 * which, each time the view asks setupCustomCell to fill a cell. Setting the number of items is
 * what makes pages appear, so the item list or the data must be in place before it.
 */
#include "native/components/lists/QNTSwiperComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTSwiperCell.h"
#include "native/components/lists/QNTSwiperItemComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/Numbers.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTSwiperComponent, QNTComponent)
{
    // An argument that holds no method context reaches jsmethod_load as null, which it ignores.
    cls.instanceMethod("jsmethod_load:", [](QNTSwiperComponent& self, XQValue argument) {
        self.jsmethod_load(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("swiper", QNTSwiperComponent);

namespace {

// The entry of the first key present (a camelCase spelling before the hyphenated one); null
// entries count as absent.
const base::Value* swiperEntry(const base::Value& changed, const char* first, const char* second = nullptr)
{
    for (const char* key : { first, second }) {
        if (!key)
            continue;
        // A null under the first key does not hide the second: {"indicatorDots": null,
        // "indicator-dots": true} yields true.
        const base::Value* entry = objectForKey(changed, key);
        if (entry && !entry->is_null())
            return entry;
    }
    return nullptr;
}

bool swiperBool(const base::Value& entry)
{
    if (entry.is_boolean())
        return entry.get<bool>();
    // Anything but a real boolean is read as text, by the rules for HTML boolean values.
    return QNTString::htmlBoolValue(stringValueOf(entry, ""));
}

// A margin with its unit ("20px", "10rpx") as a length; 0 when it is none.
double swiperMarginOf(const base::Value& entry, const QNTUnitContext* units)
{
    return base::boundedNumber(QNTConvert::convertValueOf(entry, units).value, base::NumberKind::Length)
        .value_or(0);
}

// An unknown name gives no value, and the caller then keeps the easing it has.
std::optional<unsigned> swiperEasingNamed(const std::string& name)
{
    if (name == "default" || name == "easeInOutCubic")
        return QNTSwiperView::EasingEaseInOut;
    if (name == "linear")
        return QNTSwiperView::EasingLinear;
    if (name == "easeInCubic")
        return QNTSwiperView::EasingEaseIn;
    if (name == "easeOutCubic")
        return QNTSwiperView::EasingEaseOut;
    return std::nullopt;
}

const char* swiperSourceText(int32_t source)
{
    switch (source) {
    case QNTSwiperView::ScrollSourceAutoplay:
        return "autoplay";
    case QNTSwiperView::ScrollSourceTouch:
        return "touch";
    // Scrolls from other sources, such as a jump made by code, are reported with an empty source.
    default:
        return "";
    }
}

} // namespace

QNTSwiperComponent::QNTSwiperComponent() = default;

QNTSwiperComponent::~QNTSwiperComponent()
{
    // The view is shared and may outlive the swiper, so its timer is stopped and its link back is
    // cut.
    if (m_swiperView) {
        m_swiperView->setAutoScroll(false);
        m_swiperView->setDelegate({});
    }
}

// Made on first use and not in the constructor, because the delegate needs a shared pointer to
// this object, which does not exist yet while the constructor runs.
const std::shared_ptr<QNTSwiperView>& QNTSwiperComponent::swiperView()
{
    if (!m_swiperView) {
        m_swiperView = QNTSwiperView::create();
        m_swiperView->setDelegate(std::static_pointer_cast<QNTSwiperViewDelegate>(
            std::static_pointer_cast<QNTSwiperComponent>(sharedComponent())));
        // Horizontal, the same value that a false "vertical" sets.
        m_swiperView->setScrollDirection(1);
    }
    return m_swiperView;
}

void QNTSwiperComponent::loadContentView()
{
    setContentView(swiperView());
}

void QNTSwiperComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // Items are usually added before there is a frame, when updateSwiperView does nothing; with
    // the frame now known, the page count is set here.
    updateSwiperView();
    // The view takes its new size (and places its pages) in this pass.
    swiperView()->layoutIfNeeded();
    arrangeStaticPages();
}

// Children ---------------------------------------------------------------------------------------------

void QNTSwiperComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    // Only swiper items become pages. They are kept in m_swiperItemList and bypass the base
    // class's child handling, while other children go through it as usual.
    auto item = std::dynamic_pointer_cast<QNTSwiperItemComponent>(child);
    if (!item) {
        QNTComponent::addSubcomponent(child, index);
        return;
    }
    auto self = std::static_pointer_cast<QNTSwiperComponent>(sharedComponent());
    item->setSwiper(self);
    item->setSupercomponent(self);
    // Pages follow the order in which the items were added; the index is not used.
    std::erase(m_swiperItemList, item);
    // With the earlier entry erased first, an item added again moves to the end: A, B, C and then
    // A gives B, C, A, with no page twice.
    m_swiperItemList.push_back(item);
    updateSwiperView();
}

void QNTSwiperComponent::_removeSubcomponent(const std::shared_ptr<QNTComponent>& child)
{
    QNTComponent::_removeSubcomponent(child);
    if (auto item = std::dynamic_pointer_cast<QNTSwiperItemComponent>(child)) {
        std::erase(m_swiperItemList, item);
        updateSwiperView();
    }
}

// Reached from an item's own dispose. An item that is not in the list, as when the swiper has
// already cleared it, changes nothing.
void QNTSwiperComponent::removeSwiperItem(const std::shared_ptr<QNTSwiperItemComponent>& item)
{
    auto found = std::find(m_swiperItemList.begin(), m_swiperItemList.end(), item);
    if (found == m_swiperItemList.end())
        return;
    m_swiperItemList.erase(found);
    updateSwiperView();
}

void QNTSwiperComponent::updateSwiperView()
{
    // After "load" the page count follows the data, so changes to the items must not overwrite it.
    if (m_shouldReuse || isDisposed())
        return;
    if (m_swiperItemList.empty() || calculatedFrame().isEmpty())
        return;
    // A lone item marked "reusable" is just a template: no page is shown until "load" brings data.
    // With two or more items the mark is not looked at, and they are shown as static pages.
    if (m_swiperItemList.size() == 1) {
        const base::Value* reusable = objectForKey(m_swiperItemList.front()->attributes(), "reusable");
        if (reusable && !reusable->is_null() && swiperBool(*reusable))
            return;
    }
    swiperView()->setNumberOfItems(m_swiperItemList.size());
}

// Attributes and events ------------------------------------------------------------------------------

void QNTSwiperComponent::setAttribute(const base::Value& changed)
{
    // Each setting below is touched only when its key is present and not null, so a partial update
    // leaves the others as they were.
    QNTComponent::setAttribute(changed);
    const auto& view = swiperView();
    if (auto entry = swiperEntry(changed, "indicatorDots", "indicator-dots"))
        view->setShowPageControl(swiperBool(*entry));
    if (auto entry = swiperEntry(changed, "indicatorColor", "indicator-color")) {
        // Text that is no colour keeps the current dot colour.
        if (auto colour = XQColor::colorFromNSString(stringValueOf(*entry, "")))
            view->setPageDotColor(*colour);
    }
    if (auto entry = swiperEntry(changed, "indicatorActiveColor", "indicator-active-color")) {
        if (auto colour = XQColor::colorFromNSString(stringValueOf(*entry, "")))
            view->setCurrentPageDotColor(*colour);
    }
    if (auto entry = swiperEntry(changed, "autoplay"))
        view->setAutoScroll(swiperBool(*entry));
    if (swiperEntry(changed, "interval")) {
        // A period of no length would tick without pause: such values change nothing, and a period
        // is never shorter than the shortest repeat of a timer.
        double milliseconds = numberValueForKey(changed, "interval", base::NumberKind::Milliseconds, 0);
        // Milliseconds become seconds: 3000 gives 3.0. A missing or unusable number reads as 0 and
        // so leaves the period alone.
        if (milliseconds > 0)
            view->setAutoScrollTimeInterval(
                std::max(milliseconds, base::limits::minRepeatMilliseconds) / 1000.0);
    }
    if (auto entry = swiperEntry(changed, "circular"))
        view->setInfiniteLoop(swiperBool(*entry));
    if (swiperEntry(changed, "duration")) {
        // Unlike the interval, there is no lower limit here; 300 becomes 0.3 seconds, and a value
        // that is not a usable number is skipped.
        if (auto milliseconds = numberValueForKey(changed, "duration", base::NumberKind::Milliseconds))
            view->setAutoScrollDuration(*milliseconds / 1000.0);
    }
    if (auto entry = swiperEntry(changed, "easing-function")) {
        if (auto easing = swiperEasingNamed(stringValueOf(*entry, "")))
            view->setEasingFunction(*easing);
    }
    if (auto entry = swiperEntry(changed, "vertical"))
        view->setScrollDirection(swiperBool(*entry) ? 0 : 1);
    // Before the margins, whose change lays the pages out again with it.
    if (swiperEntry(changed, "display-multiple-items")) {
        // A count of 0 or less, or one that cannot be read, falls back to one page per screen.
        double count = numberValueForKey(changed, "display-multiple-items", base::NumberKind::Count, 1);
        view->setDisplayMultipleItems(count > 0 ? count : 1);
        // At once, whether it comes before or after the view's first layout.
        view->updateFlowLayout();
    }
    if (auto entry = swiperEntry(changed, "previous-margin"))
        view->setPreviousMargin(swiperMarginOf(*entry, pageContext().get()));
    if (auto entry = swiperEntry(changed, "next-margin"))
        view->setNextMargin(swiperMarginOf(*entry, pageContext().get()));
    if (auto entry = swiperEntry(changed, "snap-to-edge"))
        view->setSnapToEdge(swiperBool(*entry));
    // Last, so that direction, looping, pages per screen and margins from the same update are
    // already set when the view scrolls to the page.
    if (swiperEntry(changed, "current"))
        view->makeScrollViewScrollToIndex(integerValueForKey(changed, "current", base::NumberKind::Index, 0));
}

void QNTSwiperComponent::addEvent(const std::string& name)
{
    // Scroll positions change constantly during a drag, so the view is told to report them only
    // while the page listens to "transition".
    QNTComponent::addEvent(name);
    if (name == "transition")
        swiperView()->setListenScroll(true);
}

void QNTSwiperComponent::removeEvent(const std::string& name)
{
    QNTComponent::removeEvent(name);
    if (name == "transition")
        swiperView()->setListenScroll(false);
}

bool QNTSwiperComponent::listens(const std::string& name) const
{
    return std::find(events().begin(), events().end(), name) != events().end();
}

void QNTSwiperComponent::handleIndexChangeEvent(const std::string& name, QNTSwiperView& view, long index)
{
    if (isDisposed() || !listens(name))
        return;
    // A swipe to the third page gives {"current": 2, "source": "touch"}.
    base::Value detail { { "current", index }, { "source", swiperSourceText(view.scrollSourceType()) } };
    fireEvent(name, std::optional<base::Value>(std::move(detail)));
}

void QNTSwiperComponent::swiperViewDidScrollToIndex(QNTSwiperView& view, long index)
{
    // Pages are rearranged before the event, and even when nobody listens: the page in the middle
    // must hold its real view, and a script handler may change the swiper.
    arrangeStaticPages();
    handleIndexChangeEvent("change", view, index);
}

void QNTSwiperComponent::swiperViewDidAnimationToIndex(QNTSwiperView& view, long index)
{
    arrangeStaticPages();
    handleIndexChangeEvent("animationfinish", view, index);
}

void QNTSwiperComponent::swiperViewDidScroll(QNTSwiperView&, double dx, double dy)
{
    if (isDisposed() || !listens("transition"))
        return;
    fireEvent("transition", std::optional<base::Value>(base::Value { { "dx", dx }, { "dy", dy } }));
}

// Pages ------------------------------------------------------------------------------------------------

void QNTSwiperComponent::jsmethod_load(const std::shared_ptr<QNTMethodContext>& context)
{
    if (!context || !context->param() || isDisposed())
        return;
    const base::Value* data = objectForKey(*context->param(), "data");
    if (!data || !data->is_array())
        return;
    // Nothing sets this back: from the first "load" on, the swiper shows data pages and no longer
    // its items as static pages. An empty array counts as data too and gives zero pages.
    m_shouldReuse = true;
    // Replaced before the count is set, because cells are filled from this array.
    m_dataArray.assign(data->begin(), data->end());
    const auto& view = swiperView();
    // Read before the new count is set; afterwards the two could not be told apart.
    unsigned long before = view->numberOfItems();
    view->setNumberOfItems(m_dataArray.size());
    // The same number of pages: the new data is shown all the same.
    if (before == m_dataArray.size())
        view->mainView()->reloadData();
}

ui::CollectionView::CellFactory QNTSwiperComponent::collectionViewCellClassForSwiperView(QNTSwiperView&)
{
    // The view keeps this factory, so it holds the swiper weakly; a strong pointer would form a
    // cycle of swiper, view and factory. Without the swiper, cells are still made but no longer
    // recorded.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    return [weakSelf]() -> std::shared_ptr<ui::CollectionViewCell> {
        auto cell = std::make_shared<QNTSwiperCell>();
        if (auto self = std::static_pointer_cast<QNTSwiperComponent>(weakSelf.lock())) {
            // Entries of destroyed cells are dropped as new ones are made, which keeps the list
            // from growing.
            std::erase_if(self->m_madeCells, [](const auto& weak) { return weak.expired(); });
            self->m_madeCells.push_back(cell);
        }
        return cell;
    };
}

void QNTSwiperComponent::setupCustomCell(ui::CollectionViewCell& cell, long index, QNTSwiperView& view)
{
    auto swiperCell = dynamic_cast<QNTSwiperCell*>(&cell);
    // The fill methods cast the index to an unsigned type, so a negative one must stop here.
    if (!swiperCell || isDisposed() || index < 0)
        return;
    // Filling can run page script that drops the swiper; this pointer keeps it alive until the
    // method returns.
    auto keep = sharedComponent();
    ui::Size size = view.calculatedItemSize();
    // With data loaded, having any swiper item selects the template way; the script is asked only
    // when there is none.
    if (!m_shouldReuse)
        fillStaticPage(*swiperCell, index, size);
    else if (!m_swiperItemList.empty())
        fillTemplatePage(*swiperCell, index, size);
    else
        fillScriptPage(*swiperCell, index, size);
}

void QNTSwiperComponent::fillStaticPage(QNTSwiperCell& cell, long page, const ui::Size& size)
{
    if (static_cast<size_t>(page) >= m_swiperItemList.size())
        return;
    auto item = m_swiperItemList[static_cast<size_t>(page)];
    cell.setPage(page);
    // Another cell in view shows the page already: this one shows a picture of it.
    auto holder = staticPageHolder(*item);
    // With two looped pages on page 0, page 1 is the neighbour on both sides: the first cell
    // filled takes its view, the second finds that holder in view and gets a picture. A holder
    // that is out of view, or now stands for another page, loses the view to this cell.
    if (holder && holder.get() != &cell && holder->page() == page && isCellInView(*holder))
        cell.setMirroredComponent(item);
    else
        cell.setComponent(item, QNTSwiperCell::Source::StaticPage);
    // No data item is passed, since a static page has none; the call gives the item its index path
    // and lays it out at the page size.
    item->bindData(std::nullopt, QNTIndexPath { 0, page }, size);
}

std::shared_ptr<QNTSwiperCell> QNTSwiperComponent::staticPageHolder(QNTComponent& item) const
{
    // Checked first so that looking for a holder does not load the view. The path upwards is
    // component view, content view, cell; anything else up there means no holder.
    if (!item.isViewLoaded())
        return nullptr;
    auto content = item.view()->superview();
    return content ? std::dynamic_pointer_cast<QNTSwiperCell>(content->superview()) : nullptr;
}

bool QNTSwiperComponent::isCellInView(const QNTSwiperCell& cell) const
{
    // A cell set aside for reuse may still hold a page's view. It counts only if it is visible,
    // sits in this swiper's collection view and has an index path there.
    return m_swiperView && !cell.isHidden() && cell.superview().get() == m_swiperView->mainView().get()
        && m_swiperView->mainView()->indexPathForCell(cell);
}

void QNTSwiperComponent::arrangeStaticPages()
{
    // The page that comes to the middle holds its own view, so that it takes touches; the other cell
    // showing the same page shows a picture of it.
    if (m_shouldReuse || !m_swiperView || m_swiperView->totalItemsCount() == 0)
        return;
    // currentIndex is the view's own position, which need not equal the page number when looping;
    // the cell carries the page.
    auto current = std::dynamic_pointer_cast<QNTSwiperCell>(
        m_swiperView->mainView()->cellForItem({ m_swiperView->currentIndex(), 0 }));
    // Nothing to do when the middle cell already has the real view, which makes repeated calls
    // cheap.
    if (!current || current->source() != QNTSwiperCell::Source::StaticPage || current->holdsComponentView())
        return;
    auto item = current->component();
    // The holder must be found before setComponent moves the view, because it is found through the
    // view's parents. The former holder then gets the picture; by that time the view is no longer
    // in it, so clearing it leaves the view where it went.
    auto holder = staticPageHolder(*item);
    current->setComponent(item, QNTSwiperCell::Source::StaticPage);
    if (holder && holder != current && isCellInView(*holder))
        holder->setMirroredComponent(item);
}

void QNTSwiperComponent::fillTemplatePage(QNTSwiperCell& cell, long page, const ui::Size& size)
{
    if (static_cast<size_t>(page) >= m_dataArray.size())
        return;
    // Set before binding, since the clone's index path provider reads the page from the cell.
    cell.setPage(page);
    // A cell that showed a static page (or a script's component) before the data came gets a clone.
    if (!cell.component() || cell.source() != QNTSwiperCell::Source::Template) {
        auto clone = std::dynamic_pointer_cast<QNTSwiperItemComponent>(m_swiperItemList.front()->copy());
        if (!clone)
            return;
        // The cell owns the clone and the clone owns the provider, so a strong pointer to the cell
        // would keep all three alive for good. Asking the cell each time also gives the right page
        // after reuse: a cell moved from page 2 to page 5 answers 5.
        std::weak_ptr<ui::View> weakCell = cell.sharedAs<ui::View>();
        clone->setIndexPathProvider([weakCell](const QNTTemplateComponent&) -> std::optional<QNTIndexPath> {
            auto shown = std::dynamic_pointer_cast<QNTSwiperCell>(weakCell.lock());
            if (!shown)
                return std::nullopt;
            return QNTIndexPath { 0, shown->page() };
        });
        cell.setComponent(clone, QNTSwiperCell::Source::Template);
    }
    // The cast holds because only clones of swiper items are stored with the source Template. A
    // reused cell keeps its clone and just binds the new item.
    auto clone = std::static_pointer_cast<QNTSwiperItemComponent>(cell.component());
    // A copy: the page script may load other data while it binds this item.
    base::Value item = m_dataArray[static_cast<size_t>(page)];
    clone->bindData(item, QNTIndexPath { 0, page }, size);
}

void QNTSwiperComponent::fillScriptPage(QNTSwiperCell& cell, long page, const ui::Size& size)
{
    if (static_cast<size_t>(page) >= m_dataArray.size())
        return;
    auto pageView = pageContext() ? pageContext()->page() : nullptr;
    if (!pageView)
        return;
    cell.setPage(page);
    // Copied because the script calls below may load other data and replace the array.
    base::Value item = m_dataArray[static_cast<size_t>(page)];
    // The script makes a component once per cell; a later fill of the same cell goes straight to
    // the update. If it made none, the next fill asks again.
    if (!cell.component() || cell.source() != QNTSwiperCell::Source::Script) {
        auto made
            = pageView->invokeCreateCell({ base::Value(ref()), base::Value(""), item, base::Value(page) });
        // The script may have disposed of the swiper during the call.
        if (isDisposed())
            return;
        // No usable component: the cell stays empty.
        auto found = made ? pageView->componentManager()->_componentForRef(*made) : nullptr;
        // The answer is a ref, and may name nothing, something that is no component, or one
        // already disposed.
        auto component = found && found->asComponent() && !found->isDisposed()
            ? found->asComponent()->sharedComponent()
            : nullptr;
        if (!component)
            return;
        cell.setComponent(component, QNTSwiperCell::Source::Script);
    }
    // Held by value so that the component outlives whatever the update script does to the cell.
    auto component = cell.component();
    pageView->invokeUpdateCell(
        { base::Value(ref()), base::Value(component->ref()), base::Value(""), item, base::Value(page) });
    if (isDisposed() || component->isDisposed())
        return;
    // The script may return a swiper item or any other component; both are laid out at the page
    // size, the item after binding without data.
    if (auto swiperItem = std::dynamic_pointer_cast<QNTSwiperItemComponent>(component))
        swiperItem->bindData(std::nullopt, QNTIndexPath { 0, page }, size);
    else
        component->applyLayoutWithSize(size, 0);
}

void QNTSwiperComponent::dispose()
{
    QNTComponent::dispose();
    if (m_swiperView)
        m_swiperView->setAutoScroll(false);
    // What the swiper holds aside goes with it: its items, and the components its cells show
    // (clones and the script's); the page's tree of the swiper does not reach them.
    auto page = pageContext() ? pageContext()->page() : nullptr;
    // Each goes as itself: its ref may name another element the page made since.
    std::vector<std::shared_ptr<QNTBaseComponent>> held;
    for (const auto& weak : m_madeCells) {
        auto cell = weak.lock();
        // Static pages are left out because the item list, added below, already has them;
        // otherwise they would be destroyed twice.
        if (cell && cell->component() && cell->source() != QNTSwiperCell::Source::StaticPage)
            held.push_back(cell->component());
    }
    held.insert(held.end(), m_swiperItemList.begin(), m_swiperItemList.end());
    // Both lists are emptied before anything is destroyed: each item's dispose calls
    // removeSwiperItem, which then finds nothing to erase and sets no page count. The local list
    // keeps the components alive for the loop.
    m_madeCells.clear();
    m_swiperItemList.clear();
    if (!page)
        return;
    for (const auto& component : held)
        page->componentManager()->destroyComponent(component);
}
