/*
 * Runs one node of the page's component tree: its children, view, layout, attributes, events and
 * touch flags. Loading happens once, through view() or _loadIfNeeded(), and both end in
 * runViewDidLoad(), which applies what was stored before then. A deferrable component loads
 * without a view; a later view() call catches up in viewMadeAfterLoad(). setNeedsLayout() marks
 * layouts dirty up the tree, handleDisplayLink() runs the pass, and _frameDidCalculated() stores
 * the frame that offsets, insets and touch searches read. Attributes set at load also serve as the
 * defaults until a change forces a copy of them.
 */
#include "native/core/QNTComponent.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/QNTTouchHandler.h"
#include "native/core/QNTView.h"
#include "native/core/QNTViewExtension.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTStyleManager.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

XQ_REGISTER_CLASS(QNTComponent, QNTBaseComponent)
{
}

namespace {

// An attribute value as text: texts as they are, other values as JSON writes them.
std::string attributeText(const base::Value& value)
{
    // dump() would put quotes around a text: the text true would come out as "true" with its quote
    // marks, while the boolean true gives the bare word.
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

// Whether nothing could be seen at this size: 100 by 0 counts as zero area, just as 0 by 0 does.
bool zeroArea(const ui::Size& size)
{
    return size.width == 0 || size.height == 0;
}

} // namespace

QNTComponent::QNTComponent() = default;

// Makes the block of seldom used fields on the first call. Writers come through here; readers test
// m_rare themselves, so that a mere question allocates nothing.
QNTComponent::Rare& QNTComponent::rare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

// Returns a reference, so the answer for a component without the block must be an object that
// outlives the call: one shared static empty handler. The two getters below work the same way.
const QNTComponent::LayoutHandler& QNTComponent::layoutHandler() const
{
    static const LayoutHandler none;
    return m_rare ? m_rare->layoutHandler : none;
}

const std::vector<QNTTransitionInfo>& QNTComponent::transitionInfos() const
{
    static const std::vector<QNTTransitionInfo> none;
    return m_rare ? m_rare->transitionInfos : none;
}

const std::optional<std::string>& QNTComponent::templateJsString() const
{
    static const std::optional<std::string> none;
    return m_rare ? m_rare->templateJsString : none;
}

// Views are shared and can outlive the component, so their links back to it are cleared here.
// moduleView() is asked as well because the module's view carries a link of its own (see
// _addModuleView).
QNTComponent::~QNTComponent()
{
    if (m_view)
        setQnt_component(m_view.get(), nullptr);
    if (auto module = moduleView())
        setQnt_component(module.get(), nullptr);
}

// The ready flag is down while the base class initializes and goes up again once the child list is
// known to be empty.
void QNTComponent::initWithRef(const std::string& ref, const std::string& type, base::Value attributes,
    const std::shared_ptr<QNTPageContext>& pageContext)
{
    m_subcomponentsReady = false;
    QNTBaseComponent::initWithRef(ref, type, std::move(attributes), pageContext);
    m_subcomponents.clear();
    m_subcomponentsReady = true;
}

// The static cast holds because this object is itself a QNTComponent; the pointer shares ownership
// with the other owners.
std::shared_ptr<QNTComponent> QNTComponent::sharedComponent()
{
    return std::static_pointer_cast<QNTComponent>(sharedBase());
}

// View -----------------------------------------------------------------------------------------------

const std::shared_ptr<ui::View>& QNTComponent::view()
{
    // Makes the view on the first call and returns the same one afterwards. m_view is set before
    // any of the steps below, so calls of view() made from within them end here instead of
    // starting over.
    if (m_view)
        return m_view;
    loadView();
    // An override of loadView() may leave m_view empty; a plain view then takes its place, so the
    // steps below can use m_view without asking.
    if (!m_view)
        m_view = std::make_shared<QNTView>();
    // The link goes in before the view joins any other, since placeChildView finds the component
    // of a subview through it.
    setQnt_component(m_view.get(), sharedComponent());
    loadContentView();
    if (m_contentView)
        m_view->addSubview(m_contentView);
    // The component had loaded without a view: viewDidLoad and the styles have run already and
    // must not run twice, so the new view is just brought up to date.
    if (m_loaded) {
        viewMadeAfterLoad();
        return m_view;
    }
    // Set before the load sequence, whose steps test it: _addEvent and _setAttribute would
    // otherwise store their input again instead of applying it.
    m_loaded = true;
    runViewDidLoad();
    return m_view;
}

bool QNTComponent::canDeferView() const
{
    // Asked several times per component on the way to its first frame (of it and its ancestors):
    // the component keeps the answer, which its class gives. The class is asked of the runtime
    // once per C++ type (by the address of its type's description, without hashing its name).
    if (m_deferrable != Deferrable::Unknown)
        return m_deferrable == Deferrable::Yes;
    // One map per thread, so no lock is needed.
    thread_local std::unordered_map<const std::type_info*, bool> deferrable;
    const std::type_info* kind = &typeid(*this);
    auto found = deferrable.find(kind);
    if (found == deferrable.end()) {
        const XQClass* cls = XQRuntime::classOf(*this);
        // The name must match exactly, so a subclass registered under a name of its own is not
        // deferrable, nor is an object for which the runtime has no class.
        found = deferrable.emplace(kind, cls && cls->name() == "QNTViewComponent").first;
    }
    m_deferrable = found->second ? Deferrable::Yes : Deferrable::No;
    return found->second;
}

// Loads the component, without a view where its class allows that and the call is on the main
// thread. Elsewhere view() does the loading and makes the view at once.
void QNTComponent::_loadIfNeeded()
{
    if (m_loaded)
        return;
    if (!canDeferView() || !base::isMainThread()) {
        view();
        return;
    }
    m_loaded = true;
    // Whatever needs the view on the way (view()) makes it.
    runViewDidLoad();
}

// Brings a view made after loading up to the component's present state: frame, waiting touch
// listeners, the children's views, then its own place in the parent. Expects m_view to be set and
// linked already.
void QNTComponent::viewMadeAfterLoad()
{
    // The frame of the last layout pass; nothing transformed or drawn yet (a style that draws
    // or transforms asks for the view when it is applied).
    m_view->setFrame(m_calculatedFrame);
    // The flag was left by _addDefaultEvent, which had no view to attach to. It is lowered first,
    // so the handler is attached once.
    if (m_touchPending) {
        m_touchPending = false;
        touchHandler()->attachToView(_eventTargetView());
        syncTouchFlags();
    }
    // The walk is over a copy, which keeps the children alive and stays unchanged if the list is
    // altered on the way.
    for (const auto& child : std::vector<std::shared_ptr<QNTComponent>>(m_subcomponents)) {
        if (child->m_view && !child->m_view->superview())
            _addSubview(child->m_view);
    }
    auto parent = supercomponent();
    if (!parent || !parent->m_loaded || m_view->superview())
        return;
    // Placed by the parent's own view-did-load sequence when the parent is not loaded yet.
    parent->placeChildView(sharedComponent());
}

// Touch listeners may wait without a view only where a search from the root can still find them:
// below a parent whose chain of ancestors passes testsChildrenForTouches().
bool QNTComponent::canDeferTouchHandler() const
{
    auto parent = supercomponent();
    return parent && canDeferView() && base::isMainThread() && parent->testsChildrenForTouches();
}

// Climbs past the deferrable components to the first one that is not. The answer is yes if that
// one is the root and already has a QNTView; a different component in between, or a chain that
// ends without such a root, gives no.
bool QNTComponent::testsChildrenForTouches() const
{
    const QNTComponent* walk = this;
    // Owns the ancestor that walk points to; supercomponent() hands out a temporary pointer, which
    // could otherwise be the last one.
    std::shared_ptr<QNTComponent> held;
    while (walk->canDeferView()) {
        held = walk->supercomponent();
        if (!held)
            return false;
        walk = held.get();
    }
    // The root: its view must test its children as the plain ones do.
    return !walk->supercomponent() && walk->m_view && dynamic_cast<QNTView*>(walk->m_view.get());
}

// Gives up waiting for this component and all its descendants: those with pending listeners get
// their views, whose making attaches the handlers.
void QNTComponent::makePendingTouchViews()
{
    if (m_touchPending)
        view();
    for (const auto& child : std::vector<std::shared_ptr<QNTComponent>>(m_subcomponents))
        child->makePendingTouchViews();
}

// Finds, without views, the components under a point that wait for touches, and makes their views.
// The point is in this component's coordinates.
void QNTComponent::_loadTouchTargetsAt(const ui::Point& point)
{
    for (const auto& child : std::vector<std::shared_ptr<QNTComponent>>(m_subcomponents)) {
        // A child with a view tests its own children when the hit test reaches it.
        if (child->m_view)
            continue;
        const ui::Rect& frame = child->m_calculatedFrame;
        // The left and top edges belong to the frame, the right and bottom ones do not: a frame at
        // x 10 with width 50 takes 10 up to but not including 60, so children side by side do not
        // both claim the shared edge.
        if (point.x < frame.origin.x || point.y < frame.origin.y || point.x >= frame.origin.x + frame.size.width
            || point.y >= frame.origin.y + frame.size.height)
            continue;
        // A waiting child gets its view and the search stops there for it. Otherwise the search
        // goes on inside in the child's coordinates: point (30, 40) in a child at (10, 10) becomes
        // (20, 30).
        if (child->m_touchPending)
            child->view();
        else
            child->_loadTouchTargetsAt(ui::Point { point.x - frame.origin.x, point.y - frame.origin.y });
    }
}

// The child's position in the list, or npos if it is not there. The stored index is just a hint,
// since insertions and removals do not renumber the siblings; it counts only if that slot really
// holds the child.
size_t QNTComponent::childIndex(const QNTComponent& child) const
{
    size_t hint = child.m_indexInParent;
    if (hint < m_subcomponents.size() && m_subcomponents[hint].get() == &child)
        return hint;
    // The children moved since the hints were written: written again for all of them at once,
    // so that the look-ups after this one take one step each.
    size_t found = npos;
    // The loop does not stop at the child, because the hints after it have to be written too.
    for (size_t i = 0; i < m_subcomponents.size(); ++i) {
        m_subcomponents[i]->m_indexInParent = static_cast<uint32_t>(i);
        if (m_subcomponents[i].get() == &child)
            found = i;
    }
    return found;
}

// Puts a child's late view among its siblings' views in document order. For children A, B, C with
// A and C already placed, B meets C (index 2) first and notes it, then stops at A (index 0), and
// goes in just below C.
void QNTComponent::placeChildView(const std::shared_ptr<QNTComponent>& child)
{
    // This may make the parent's own view, which adds the waiting children's views as it goes. The
    // test for a superview therefore has to come after it.
    const auto& own = view();
    if (!child->m_view || child->m_view->superview())
        return;
    // Below the first later sibling placed directly in this view, so that the document order
    // of overlapping siblings holds; on top otherwise. The siblings' views placed here keep that
    // order: the later ones are the topmost, looked at from the top down to the first earlier
    // one (a view made for each child in turn goes on top at the first look).
    size_t at = childIndex(*child);
    const ui::View* below = nullptr;
    if (at != npos) {
        size_t belowIndex = npos;
        const auto& subviews = own->subviews();
        for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview) {
            auto sibling = qnt_component(subview->get());
            // Skips subviews that are not the main view of a component, such as a module's view,
            // which is linked to a component but is not its m_view.
            if (!sibling || sibling->m_view != *subview)
                continue;
            size_t index = childIndex(*sibling);
            if (index == npos)
                continue;
            if (index < at)
                break;
            if (index < belowIndex) {
                belowIndex = index;
                below = subview->get();
            }
        }
    }
    if (below)
        own->insertSubviewBelow(child->m_view, below);
    else
        _addSubview(child->m_view);
}

void QNTComponent::loadView()
{
    m_view = std::make_shared<QNTView>();
}

// The load sequence. Its order matters: template bindings leave the attributes before styles,
// events and values are applied, and the children are loaded last, when this component is set up.
// Callers set m_loaded first.
void QNTComponent::runViewDidLoad()
{
    viewDidLoad();
    takeTemplateBindings();
    _applyStyle();
    // A copy is passed, because _addEvent works on the stored list itself.
    _addEvents(std::vector<std::string>(events()));
    if (const QNTCompactAttributes* compact = compactAttributes()) {
        // What _setGlobalAttribute reads, without making the dictionary.
        if (auto hidden = compact->find("hidden"))
            _setGlobalAttribute(base::Value { { "hidden", hidden->value() } });
    } else {
        _setGlobalAttribute(attributes());
    }
    _setInitializedAttribute();
    // The snapshot is the attributes as they stand now: copied when the first change comes.
    if (m_rare)
        m_rare->defaultAttributes = nullptr;
    // Set after the initial values went in, so these count as defaults. From here on, the methods
    // that change an attribute must copy the dictionary first.
    m_defaultAttributesSnapshot = Snapshot::Attributes;
    // The children are held in a copy, so that changes to the list during their loading do not
    // disturb the loop.
    auto children = m_subcomponents;
    for (const auto& child : children) {
        child->_loadIfNeeded();
        // Reads m_view rather than calling view(), which would make the view that the child has
        // just deferred.
        if (child->m_view && !child->m_view->superview())
            _addSubview(child->m_view);
    }
}

void QNTComponent::_setInitializedAttribute()
{
    if (!attributes().empty())
        setAttribute(attributes());
}

// Any link of the chain from page to window may be absent; the result is then null.
std::shared_ptr<XQPageWindow> QNTComponent::viewController() const
{
    auto page = pageContext() ? pageContext()->page() : nullptr;
    auto context = page ? page->pageContext() : nullptr;
    return context ? context->viewController() : nullptr;
}

// The attributes as they stood at the end of loading. While nothing has changed since, they are
// the live ones; after the first change they are the copy kept in the rare block, which exists
// whenever the state is Copied. Before loading the answer is an empty object.
const base::Value& QNTComponent::defaultAttributes() const
{
    static const base::Value empty = base::Value::object();
    switch (m_defaultAttributesSnapshot) {
    case Snapshot::Copied:
        return m_rare->defaultAttributes;
    case Snapshot::Attributes:
        return attributes();
    case Snapshot::None:
        break;
    }
    return empty;
}

// Copies the defaults before writing, so the new value shows in attributes() but not in
// defaultAttributes().
void QNTComponent::_storeUserAttribute(const std::string& name, base::Value value)
{
    if (m_defaultAttributesSnapshot == Snapshot::Attributes) {
        rare().defaultAttributes = attributes();
        m_defaultAttributesSnapshot = Snapshot::Copied;
    }
    attributes()[name] = std::move(value);
}

// Erases a name from the defaults alone. The copy must come first, as the defaults may still be
// the live dictionary, which would otherwise lose the name too.
void QNTComponent::_removeDefaultAttribute(const std::string& name)
{
    if (m_defaultAttributesSnapshot == Snapshot::Attributes) {
        rare().defaultAttributes = attributes();
        m_defaultAttributesSnapshot = Snapshot::Copied;
    }
    if (m_defaultAttributesSnapshot == Snapshot::Copied && m_rare->defaultAttributes.is_object())
        m_rare->defaultAttributes.erase(name);
}

// Moves texts that begin with "$bind." out of the attributes and into one object expression. With
// src set to "$bind.item.url" the attribute goes and templateJsString becomes {"src":item.url};
// several are joined by commas.
void QNTComponent::takeTemplateBindings()
{
    // Settled on the compact block where there is one, since attributes() below would turn it into
    // a dictionary.
    if (const QNTCompactAttributes* compact = compactAttributes(); compact && !compact->anyTextStartsWith("$bind."))
        return;
    if (!attributes().is_object())
        return;
    // Most components bind nothing: one look at the values before anything is made.
    const auto& all = attributes().get_ref<const base::Value::object_t&>();
    if (std::none_of(all.begin(), all.end(), [](const auto& entry) {
            return entry.second.is_string() && entry.second.template get_ref<const std::string&>().starts_with("$bind.");
        }))
        return;
    std::vector<std::string> entries;
    std::vector<std::string> bound;
    for (const auto& [key, value] : attributes().get_ref<const base::Value::object_t&>()) {
        if (!value.is_string())
            continue;
        const std::string& text = value.get_ref<const std::string&>();
        if (!text.starts_with("$bind."))
            continue;
        // The prefix is six characters long; what follows it is taken as an expression, without
        // quotes, while the key gets them.
        entries.push_back("\"" + key + "\":" + text.substr(6));
        bound.push_back(key);
    }
    if (entries.empty())
        return;
    // Erased in a second loop, because erasing during the walk above would invalidate the entry it
    // stands on.
    for (const auto& key : bound)
        attributes().erase(key);
    std::string joined;
    for (const auto& entry : entries)
        joined += (joined.empty() ? "" : ",") + entry;
    rare().templateJsString = "{" + joined + "}";
}

void QNTComponent::_addSubview(const std::shared_ptr<ui::View>& child)
{
    view()->addSubview(child);
}

// The handler is told whether the layout was asked for through applyLayoutWithSize or _forceLayout
// (true) or came from a display tick that found the layout dirty (false).
void QNTComponent::viewDidLayoutSubviews()
{
    if (m_rare && m_rare->layoutHandler)
        m_rare->layoutHandler(*this, m_isLayoutActively);
}

ui::Size QNTComponent::sizeThatFits(const ui::Size&) const
{
    return intrinsicContentSize();
}

// The measure modes play no part here; a component that overrides the one-argument form is served
// through it.
ui::Size QNTComponent::sizeThatFits(const ui::Size& size, YGMeasureMode, YGMeasureMode) const
{
    return sizeThatFits(size);
}

bool QNTComponent::_stopPropagation() const
{
    return m_listenClick || m_listenTouchStart || m_listenTouchMove || m_listenTouchEnd
        || m_listenTouchCancel;
}

// Tree -----------------------------------------------------------------------------------------------

std::optional<std::string> QNTComponent::refusalToAdopt(const QNTComponent& child) const
{
    // Explains why a child may not be added, or returns nothing if it may. Refused are the
    // component itself, any of its ancestors, and a subtree that would pass the depth limit. With
    // a limit of 10 and this component on level 9, one level is left: a childless component fits,
    // one with children does not.
    constexpr size_t maxDepth = base::limits::maxTreeDepth;
    // The levels from the top of this component's tree down to this one.
    size_t levels = 0;
    const QNTComponent* walk = this;
    std::shared_ptr<QNTComponent> held;
    while (walk) {
        if (walk == &child)
            return std::string(walk == this ? "a component cannot be its own child"
                                            : "a component cannot become a child of its own descendant");
        // Counts this level, and refuses when it is the last allowed one, as a child would have to
        // go below it.
        if (++levels >= maxDepth)
            return "the component tree would nest deeper than " + std::to_string(maxDepth) + " levels";
        held = walk->supercomponent();
        walk = held.get();
    }
    // The child's own levels, walked without recursion and no further than the room left.
    size_t room = maxDepth - levels;
    if (child.m_subcomponents.empty())
        return std::nullopt;
    // Levels are counted from the child itself as 1. A stack on the heap takes the place of
    // recursion, so a very deep subtree cannot exhaust the call stack.
    std::vector<std::pair<const QNTComponent*, size_t>> pending { { &child, 1 } };
    while (!pending.empty()) {
        auto [component, level] = pending.back();
        pending.pop_back();
        if (component->m_subcomponents.empty())
            continue;
        if (level + 1 > room)
            return "the component tree would nest deeper than " + std::to_string(maxDepth) + " levels";
        for (const auto& grandchild : component->m_subcomponents)
            pending.emplace_back(grandchild.get(), level + 1);
    }
    return std::nullopt;
}

// Adds a child at a position, at the end if the index is negative or past the last child. A null
// child or one that refusalToAdopt() rejects is ignored without a word; callers who need the
// reason must ask for it beforehand.
void QNTComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    if (!child || refusalToAdopt(*child))
        return;
    // The child leaves its old parent before the place is worked out: if that parent is this
    // component, the list has just become one shorter.
    if (auto previous = child->supercomponent())
        previous->_removeSubcomponent(child);
    size_t place = index >= 0 && static_cast<size_t>(index) < m_subcomponents.size()
        ? static_cast<size_t>(index)
        : m_subcomponents.size();
    // The layout tree and the child list take the same index and must stay in step.
    flexLayout().insertLayout(child->flexLayout(), place);
    m_subcomponents.insert(m_subcomponents.begin() + static_cast<std::ptrdiff_t>(place), child);
    child->m_indexInParent = static_cast<uint32_t>(place);
    child->m_supercomponent = sharedComponent();
    if (m_loaded) {
        // The task holds the child strongly but this component weakly, so a component released
        // before the task runs is not kept alive by it.
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        QNTRunOnMainThread([weakSelf, child] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            child->_loadIfNeeded();
            // Listeners waiting for a hit test that no longer reaches them take their views now.
            if (!self->testsChildrenForTouches())
                child->makePendingTouchViews();
            // A child that needs no view adds none (its view, made later, places itself).
            if (child->m_view)
                self->_addSubview(child->m_view);
        });
    }
}

// Takes the child out of the list and the layout. The child's own pointer to its parent is left
// alone: _removeFromParent clears it, addSubcomponent overwrites it.
void QNTComponent::_removeSubcomponent(const std::shared_ptr<QNTComponent>& child)
{
    auto found = std::find(m_subcomponents.begin(), m_subcomponents.end(), child);
    if (found == m_subcomponents.end())
        return;
    m_subcomponents.erase(found);
    flexLayout().removeLayout(child->flexLayout());
    setNeedsLayout();
}

void QNTComponent::_removeFromParent()
{
    auto parent = supercomponent();
    // Cleared through the local copy of the parent, which stays valid for the removal below.
    m_supercomponent.reset();
    if (parent)
        parent->_removeSubcomponent(sharedComponent());
    if (isViewLoaded()) {
        // The task gets its own pointer to the view, so the view is still there when it runs, even
        // if the component is gone.
        auto view = m_view;
        QNTRunOnMainThread([view] { view->removeFromSuperview(); });
    }
}

// Detaches this component from its parent and views, then destroys its children. A component
// already disposed of is left as it is.
void QNTComponent::_destroy()
{
    if (isDisposed())
        return;
    QNTBaseComponent::_destroy();
    _removeFromParent();
    if (isViewLoaded())
        setQnt_component(m_view.get(), nullptr);
    if (auto module = moduleView())
        setQnt_component(module.get(), nullptr);
    auto page = pageContext() ? pageContext()->page() : nullptr;
    auto manager = page ? page->componentManager() : nullptr;
    // The children leave at once (each leaving by itself would shift the ones after it).
    auto children = std::move(m_subcomponents);
    m_subcomponents.clear();
    // Without a parent, the _removeFromParent call of each child has no list to search and no
    // layout to edit; both are dealt with in one go here.
    for (const auto& child : children)
        child->m_supercomponent.reset();
    if (!children.empty()) {
        flexLayout().removeAllLayouts();
        // Ends at this component, since _removeFromParent has already cut the way up.
        setNeedsLayout();
        // The task keeps its own copy of the child pointers, so they live until their views have
        // been taken off.
        if (isViewLoaded()) {
            // Their views leave this one from the top down, each then the last of its subviews.
            QNTRunOnMainThread([children] {
                for (auto child = children.rbegin(); child != children.rend(); ++child) {
                    if ((*child)->isViewLoaded())
                        (*child)->m_view->removeFromSuperview();
                }
            });
        }
    }
    for (const auto& child : children) {
        if (manager)
            manager->destroyComponent(std::static_pointer_cast<QNTBaseComponent>(child));
        else
            child->_destroy();
    }
}

// Shows a view supplied by a module inside the content area. Both it and the component's main view
// link back to this component; _frameDidCalculated keeps its frame up to date.
void QNTComponent::_addModuleView(const std::shared_ptr<ui::View>& moduleView)
{
    if (!moduleView)
        return;
    rare().moduleView = moduleView;
    setQnt_component(moduleView.get(), sharedComponent());
    moduleView->setFrame(contentFrame());
    view()->addSubview(moduleView);
}

// The children in drawing order, or nothing if document order will do. Sticky ones come last, the
// others by rising z-index: z 2, sticky, z 0 becomes z 0, z 2, sticky.
std::optional<std::vector<std::shared_ptr<QNTComponent>>> QNTComponent::_zIndexSortedSubcomponents() const
{
    bool ordered = std::any_of(m_subcomponents.begin(), m_subcomponents.end(),
        [](const auto& child) { return child->zIndex() != 0 || child->isPositionSticky(); });
    if (!ordered)
        return std::nullopt;
    auto sorted = m_subcomponents;
    // A stable sort keeps children with equal rank in document order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a->isPositionSticky() != b->isPositionSticky())
            return b->isPositionSticky();
        return a->zIndex() < b->zIndex();
    });
    return sorted;
}

// Layout ---------------------------------------------------------------------------------------------

QNTLayout& QNTComponent::flexLayout()
{
    if (!m_flexLayout)
        m_flexLayout.emplace(sharedComponent());
    return *m_flexLayout;
}

void QNTComponent::configureLayoutWithBlock(const std::function<void(QNTLayout&)>& block)
{
    if (block)
        block(flexLayout());
}

// Lays out the tree at once and remembers the size and flexibility, which handleDisplayLink() uses
// again for later passes. The first call also registers the component for display ticks, a single
// time.
void QNTComponent::applyLayoutWithSize(const ui::Size& size, unsigned dimensionFlexibility)
{
    m_isLayoutActively = true;
    m_layoutSize = size;
    m_flexibility = dimensionFlexibility;
    flexLayout().applyLayoutWithSize(size, dimensionFlexibility);
    if (!m_haveRegisterDisplayClient) {
        m_haveRegisterDisplayClient = true;
        QNTDisplayLinkManager::sharedManager().registerDisplayClient(
            std::static_pointer_cast<QNTDisplayLinkClient>(sharedComponent()));
    }
}

// Only notes the request; the pass runs the next time handleDisplayLink() is called, whether or
// not the layout is dirty.
void QNTComponent::_forceLayout(const ui::Size& size)
{
    m_forceLayout = true;
    m_isLayoutActively = true;
    m_layoutSize = size;
}

// One display tick: lays out again if forced or dirty, otherwise does nothing. A pass for a dirty
// layout alone is marked as not actively requested; a forced one keeps the mark set by
// _forceLayout().
void QNTComponent::handleDisplayLink()
{
    if (!m_forceLayout) {
        if (!needsLayout())
            return;
        m_isLayoutActively = false;
    }
    m_forceLayout = false;
    flexLayout().applyLayoutWithSize(m_layoutSize, m_flexibility);
}

bool QNTComponent::needsLayout() const
{
    return m_flexLayout && m_flexLayout->isDirty();
}

// Marks this layout and those of its ancestors dirty, up to and including the first component with
// an independent layout, since a change inside that one does not concern its parents.
void QNTComponent::setNeedsLayout()
{
    flexLayout().markDirty();
    if (m_isIndependentLayout)
        return;
    if (auto parent = supercomponent())
        parent->setNeedsLayout();
}

// Takes over the frame from a layout pass and reports in changed whether it differs from the last
// one. A frame whose width or height is not a number is dropped, with changed left as the caller
// set it.
void QNTComponent::_frameDidCalculated(const ui::Rect& frame, bool& changed)
{
    if (std::isnan(frame.size.width) || std::isnan(frame.size.height))
        return;
    // Kept because m_calculatedFrame is overwritten below, while the last test needs the old size.
    ui::Size previous = m_calculatedFrame.size;
    m_widthChanged = frame.size.width != m_calculatedFrame.size.width;
    m_heightChanged = frame.size.height != m_calculatedFrame.size.height;
    if (frame.origin == m_calculatedFrame.origin && frame.size == m_calculatedFrame.size) {
        changed = false;
    } else {
        m_calculatedFrame = frame;
        reapplyTransformAfterFrameChange(frame);
        changed = true;
    }
    auto module = moduleView();
    ui::View* inner = m_contentView ? m_contentView.get() : module.get();
    if (inner) {
        // Worked out after the new frame is stored, because contentFrame() falls back on it when
        // there is no view.
        ui::Rect content = contentFrame();
        if (inner->frame() != content) {
            if (module)
                module->setFrame(content);
            if (m_contentView)
                m_contentView->setFrame(content);
        }
    }
    // Passes from one empty size to another do not count: 0 by 0 to 0 by 20 leaves the flag as it
    // was, 0 by 0 to 100 by 20 raises it, and so does shrinking back to nothing.
    if (!(zeroArea(previous) && zeroArea(frame.size)))
        m_frameDidCalculated = true;
}

ui::EdgeInsets QNTComponent::contentInset() const
{
    return m_flexLayout ? m_flexLayout->compoundInsets() : ui::EdgeInsets();
}

// Takes the border insets alone, so paddingFrame() is the area inside the border with the padding
// still in it.
ui::EdgeInsets QNTComponent::paddingInset() const
{
    return m_flexLayout ? m_flexLayout->compoundBorderInsets() : ui::EdgeInsets();
}

// Shrinks the bounds by the insets: 100 by 50 with 10 left and right and 5 top and bottom gives a
// rectangle at (10, 5) of 80 by 40. Without a view, the last calculated size at origin zero stands
// in for the bounds.
ui::Rect QNTComponent::insetBounds(const ui::EdgeInsets& inset) const
{
    ui::Rect bounds = m_view ? m_view->bounds() : ui::Rect(ui::Point(), m_calculatedFrame.size);
    return { bounds.origin.x + inset.left, bounds.origin.y + inset.top,
        bounds.size.width - inset.left - inset.right, bounds.size.height - inset.top - inset.bottom };
}

ui::Rect QNTComponent::contentFrame() const
{
    return insetBounds(contentInset());
}

ui::Rect QNTComponent::paddingFrame() const
{
    return insetBounds(paddingInset());
}

bool QNTComponent::_widthIsDeterminate()
{
    auto unit = flexLayout().width().unit;
    return unit == YGUnitPoint || unit == YGUnitPercent;
}

bool QNTComponent::_heightIsDeterminate()
{
    auto unit = flexLayout().height().unit;
    return unit == YGUnitPoint || unit == YGUnitPercent;
}

namespace {

// Points as they are, percentages of the parent's length (50 percent of 320 is 160), and 0 for
// auto and undefined, which depend on the layout itself.
double determinate(YGValue value, double parentLength)
{
    if (value.unit == YGUnitPoint)
        return value.value;
    if (value.unit == YGUnitPercent)
        return value.value * parentLength / 100;
    return 0;
}

} // namespace

double QNTComponent::_determinateWidthValue(double parentLength)
{
    return determinate(flexLayout().width(), parentLength);
}

double QNTComponent::_determinateHeightValue(double parentLength)
{
    return determinate(flexLayout().height(), parentLength);
}

namespace {

// For auto and undefined the number has no meaning, and Yoga's own constants hold NaN there, which
// is unequal to itself; the unit alone decides.
bool sameValue(YGValue a, YGValue b)
{
    if (a.unit != b.unit)
        return false;
    return a.unit == YGUnitAuto || a.unit == YGUnitUndefined || a.value == b.value;
}

} // namespace

// Sets the width from a style text and asks for layout if the stored width really changed. The
// height below follows the same steps.
void QNTComponent::_updateWidth(const std::string& length)
{
    YGValue value = QNTConvert::convertYGValue(length, pageContext().get());
    YGValue before = flexLayout().width();
    if (sameValue(before, value))
        return;
    flexLayout().setWidth(value);
    // An unusable length changes nothing (QNTLayoutLength).
    if (!sameValue(flexLayout().width(), before))
        setNeedsLayout();
}

void QNTComponent::_updateHeight(const std::string& length)
{
    YGValue value = QNTConvert::convertYGValue(length, pageContext().get());
    YGValue before = flexLayout().height();
    if (sameValue(before, value))
        return;
    flexLayout().setHeight(value);
    // An unusable length changes nothing (QNTLayoutLength).
    if (!sameValue(flexLayout().height(), before))
        setNeedsLayout();
}

// Compares edge by edge and asks for layout once at the end, however many edges changed. The
// points are narrowed to float before comparing, as Yoga stores floats.
void QNTComponent::_updatePadding(const ui::EdgeInsets& padding)
{
    QNTLayout& layout = flexLayout();
    bool changed = false;
    for (auto [edge, points] : { std::pair { YGEdgeTop, padding.top }, std::pair { YGEdgeLeft, padding.left },
             std::pair { YGEdgeBottom, padding.bottom }, std::pair { YGEdgeRight, padding.right } }) {
        YGValue wanted { static_cast<float>(points), YGUnitPoint };
        if (sameValue(layout.padding(edge), wanted))
            continue;
        layout.setPadding(edge, wanted);
        changed = true;
    }
    if (changed)
        setNeedsLayout();
}

// Attributes and methods -----------------------------------------------------------------------------

void QNTComponent::_setAttribute(const base::Value& changed)
{
    // Before loading, changes are merged into the stored attributes and nothing is applied;
    // runViewDidLoad() does that. Afterwards they take effect at once.
    if (!changed.is_object() || changed.empty())
        return;
    if (!m_loaded) {
        for (const auto& [key, value] : changed.items())
            attributes()[key] = value;
        return;
    }
    // The defaults must be copied before the base class gets the change, or they would change
    // along with the live attributes.
    if (m_defaultAttributesSnapshot == Snapshot::Attributes) {
        rare().defaultAttributes = attributes();
        m_defaultAttributesSnapshot = Snapshot::Copied;
    }
    _setGlobalAttribute(changed);
    QNTBaseComponent::_setAttribute(changed);
    // Attributes can decide which style rules match, so the styles they affect are looked up
    // again, after the change has been handed on.
    if (QNTStyleManager* manager = styleManager())
        _setStyle(styleCascade().styleForChangedAttributes(*manager, changed, attributes()));
}

// Handles the attribute common to all components, hidden. If it is absent from the values, the
// present state stays as it is.
void QNTComponent::_setGlobalAttribute(const base::Value& values)
{
    if (!values.is_object())
        return;
    // Goes through text so that true and the text "true" are read by the same rule.
    if (auto hidden = values.find("hidden"); hidden != values.end())
        _setHidden(QNTString::htmlBoolValue(attributeText(*hidden)));
}

void QNTComponent::_setHidden(bool hidden)
{
    // A view made later starts shown.
    if (m_view || hidden)
        view()->setHidden(hidden);
    // Hiding also takes the component out of the layout, so its siblings close up. This applies to
    // relatively positioned components; others keep their display value, and only the view is
    // hidden.
    configureLayoutWithBlock([&](QNTLayout& layout) {
        YGDisplay wanted = hidden ? YGDisplayNone : YGDisplayFlex;
        if (layout.display() != wanted && layout.position() == YGPositionTypeRelative) {
            layout.setDisplay(wanted);
            setNeedsLayout();
        }
    });
}

// The four offset names are answered from the last layout pass, ahead of any stored attribute of
// the same name, and need no view.
std::optional<base::Value> QNTComponent::getAttribute(const std::string& name) const
{
    if (name == "offsetLeft")
        return base::Value(m_calculatedFrame.origin.x);
    if (name == "offsetTop")
        return base::Value(m_calculatedFrame.origin.y);
    if (name == "offsetWidth")
        return base::Value(m_calculatedFrame.size.width);
    if (name == "offsetHeight")
        return base::Value(m_calculatedFrame.size.height);
    return QNTBaseComponent::getAttribute(name);
}

// Returns nothing for a method it does not know, which leaves the call open to others. The
// rectangle joins the view's position relative to the page with the size of the last layout: x 10
// and width 100 give right 110.
std::optional<base::Value> QNTComponent::callMethod(QNTMethodContext& context)
{
    if (context.method() != "getBoundingClientRect")
        return std::nullopt;
    auto page = pageContext() ? pageContext()->page() : nullptr;
    ui::Point origin;
    // Before loading the origin stays (0, 0). A component loaded without a view gets one here,
    // since the conversion runs through the views.
    if (m_loaded) {
        const ui::View* pageView = page ? page->pageView().get() : nullptr;
        origin = view()->convertPointToView(ui::Point(), pageView);
    }
    double width = m_calculatedFrame.size.width;
    double height = m_calculatedFrame.size.height;
    return base::Value { { "x", origin.x }, { "y", origin.y }, { "width", width }, { "height", height },
        { "left", origin.x }, { "top", origin.y }, { "right", origin.x + width },
        { "bottom", origin.y + height } };
}

// Events ---------------------------------------------------------------------------------------------

void QNTComponent::_addEvent(const std::string& name)
{
    // Before loading, the name is just stored, once even if it is given twice; runViewDidLoad()
    // passes the stored names through here again.
    if (!m_loaded) {
        if (std::find(events().begin(), events().end(), name) == events().end())
            events().push_back(name);
        return;
    }
    QNTBaseComponent::_addEvent(name);
    _addDefaultEvent(name);
}

// The active style is looked at even if there are no names, because it needs the touch handler
// without any listener.
void QNTComponent::_addEvents(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        _addEvent(name);
    _addHoverStyleEvent();
}

void QNTComponent::_addHoverStyleEvent()
{
    QNTStyleManager* manager = styleManager();
    if (!manager)
        return;
    // Nothing to attach unless some active style applies: either a rule that yields a style for
    // the present attributes or a default one. Asking first whether such rules exist spares the
    // cascade its work on most pages of components without them.
    if ((!manager->hasRulesForPseudo("active")
            || styleCascade().styleForPseudo("active", *manager, attributes()).empty())
        && styleCascade().defaultHoverStyle().empty())
        return;
    touchHandler()->attachToView(_eventTargetView());
}

const std::shared_ptr<QNTTouchHandler>& QNTComponent::touchHandler()
{
    if (!m_touchGesture)
        m_touchGesture = QNTTouchHandler::initWithComponent(sharedComponent());
    return m_touchGesture;
}

void QNTComponent::_addDefaultEvent(const std::string& name)
{
    // (Names are mostly written in lower case already: no copy is made for those.)
    std::string lowered;
    // The view refers either to name or to lowered, so lowered is declared outside the branch and
    // lives as long as the view does.
    std::string_view lowerCaseName = name;
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        lowerCaseName = lowered = lowercaseString(name);
    // The flag is set even if the handler is deferred below; syncTouchFlags() passes it on later.
    // Names that are not touch events end here.
    if (!setTouchFlag(lowerCaseName, true))
        return;
    // Without a view or handler, the component may just wait: _loadTouchTargetsAt() makes its view
    // when a touch lands on it, and the handler is attached then.
    if (!m_view && !m_touchGesture && canDeferTouchHandler()) {
        m_touchPending = true;
        return;
    }
    touchHandler()->attachToView(_eventTargetView());
    syncTouchFlags();
}

void QNTComponent::_removeEvent(const std::string& name)
{
    QNTBaseComponent::_removeEvent(name);
    if (!setTouchFlag(lowercaseString(name), false))
        return;
    // The component stops waiting when its last touch listener goes, so a touch no longer makes a
    // view for nothing.
    if (m_touchPending && !m_listenClick && !m_listenLongPress && !m_listenTouchStart && !m_listenTouchMove
        && !m_listenTouchEnd && !m_listenTouchCancel)
        m_touchPending = false;
    if (!m_touchGesture)
        return;
    syncTouchFlags();
    // No listener left: the handler goes, and with it the active-state display of an active style.
    if (!m_touchGesture->listensToAny() && isViewLoaded())
        m_touchGesture->detachFromView(_eventTargetView());
}

// Copies all six flags to the handler, so one call is enough after any number of changes. Does
// nothing until a handler exists.
void QNTComponent::syncTouchFlags()
{
    if (!m_touchGesture)
        return;
    m_touchGesture->setListenClick(m_listenClick);
    m_touchGesture->setListenLongPress(m_listenLongPress);
    m_touchGesture->setListenTouchStart(m_listenTouchStart);
    m_touchGesture->setListenTouchMove(m_listenTouchMove);
    m_touchGesture->setListenTouchEnd(m_listenTouchEnd);
    m_touchGesture->setListenTouchCancel(m_listenTouchCancel);
}

// Sets the flag for a touch event and returns false for any other name. The name must already be
// in lower case.
bool QNTComponent::setTouchFlag(std::string_view lowerCaseName, bool value)
{
    bool* flag = nullptr;
    if (lowerCaseName == "click")
        flag = &m_listenClick;
    else if (lowerCaseName == "longpress")
        flag = &m_listenLongPress;
    else if (lowerCaseName == "touchstart")
        flag = &m_listenTouchStart;
    else if (lowerCaseName == "touchmove")
        flag = &m_listenTouchMove;
    else if (lowerCaseName == "touchend")
        flag = &m_listenTouchEnd;
    else if (lowerCaseName == "touchcancel")
        flag = &m_listenTouchCancel;
    if (!flag)
        return false;
    *flag = value;
    return true;
}

bool QNTComponent::listensToTouch(std::string_view name) const
{
    if (name == "click")
        return m_listenClick;
    if (name == "longpress")
        return m_listenLongPress;
    if (name == "touchstart")
        return m_listenTouchStart;
    if (name == "touchmove")
        return m_listenTouchMove;
    if (name == "touchend")
        return m_listenTouchEnd;
    if (name == "touchcancel")
        return m_listenTouchCancel;
    return false;
}

// The index path of the nearest template component, starting with this one and going up. Nothing
// is returned outside a template.
std::optional<QNTIndexPath> QNTComponent::_findTempleteIndexPath() const
{
    if (isTemplateComponent())
        return templateIndexPath();
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (ancestor->isTemplateComponent())
            return ancestor->templateIndexPath();
    }
    return std::nullopt;
}

// Adds the row to what the base class reports, so a listener can tell which item was touched:
// anything inside the template at row 3 reports index 3. Outside a template no index is added.
base::Value QNTComponent::_getEventTargetInfo() const
{
    base::Value info = QNTBaseComponent::_getEventTargetInfo();
    if (auto indexPath = _findTempleteIndexPath())
        info["index"] = indexPath->row;
    return info;
}
