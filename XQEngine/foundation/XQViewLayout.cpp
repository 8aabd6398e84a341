/*
 * Turns a page's rectangle dictionary into layout constraints or an autoresizing mask, and keeps
 * the per-view state this needs in one table outside the views. Reads go through existingValues,
 * which adds no entry, and writes through valuesOf, which creates one on demand. An update merges
 * its keys into the stored rectangle and hands the result to addConstraintsWithRect, which has
 * axisConstraints build both axes by the same rules, then retires the constraints listed in the
 * table and activates the new ones. Backgrounds, safe-area insets and the gesture recogniser
 * filter do not touch the table.
 */
#include "XQEngine/foundation/XQViewLayout.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <optional>
#include <string>
#include <unordered_map>

using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

// What the engine keeps beside a view. Keyed by address and checked against a weak reference,
// so that a new view at the address of a dead one starts afresh.
struct ViewValues {
    // Weak, so that the table does not keep a view alive.
    std::weak_ptr<const ui::Responder> owner;
    bool disableSlidPaneTransition = false;
    bool disableSlidBackTransition = false;
    bool constraintDisabled = false;
    base::Value constraintRect;
    // Kept so that the next placement or removal can deactivate exactly what the last one
    // activated.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
};

using ValueTable = std::unordered_map<const ui::View*, ViewValues>;

ValueTable& valueTable()
{
    static ValueTable table;
    return table;
}

// An entry without a live owner matches only a view that no shared_ptr owns at that moment, such
// as one still in its constructor. Once that view has an owner the entry stops matching and its
// values are started afresh.
bool isCurrent(const ViewValues& values, const ui::View& view)
{
    auto owner = values.owner.lock();
    return owner ? owner.get() == &view : view.weak_from_this().expired();
}

const ViewValues* existingValues(const ui::View& view)
{
    auto& table = valueTable();
    auto found = table.find(&view);
    if (found == table.end() || !isCurrent(found->second, view))
        return nullptr;
    return &found->second;
}

// The returned reference survives the adding of other entries, since an unordered_map does not
// move its elements, but it ends when this view's own entry is erased.
ViewValues& valuesOf(ui::View& view)
{
    auto& table = valueTable();
    auto found = table.find(&view);
    if (found != table.end() && isCurrent(found->second, view))
        return found->second;
    // Entries of views that are gone are dropped before a new one is made.
    std::erase_if(table, [](const auto& entry) { return entry.second.owner.expired(); });
    ViewValues fresh;
    fresh.owner = view.weak_from_this();
    return table[&view] = std::move(fresh);
}

// One measure of the dictionary as its text: absent for a missing entry or one that is neither
// a text nor a number.
std::optional<std::string> measure(const base::Value& rect, std::string_view key)
{
    return stringValueForKey(rect, key);
}

// A measure's points as a coordinate of the number reader (a text without a number, or one that is
// not finite, counts 0), so that no page measure makes a frame infinite or beyond what views hold.
float number(const std::optional<std::string>& text)
{
    if (!text)
        return 0.0f;
    return static_cast<float>(base::boundedNumber(std::string_view(*text), base::NumberKind::Coordinate).value_or(0));
}

// Has to be asked before number(), which would read "auto" as 0 and so give the view no length
// instead of a stretching one.
bool isAbsentOrAuto(const std::optional<std::string>& text)
{
    return !text || *text == "auto";
}

// The constraints of one axis, in the order [start, size, end]; an empty slot is left out.
struct AxisConstraints {
    std::shared_ptr<LayoutConstraint> start;
    std::shared_ptr<LayoutConstraint> size;
    std::shared_ptr<LayoutConstraint> end;
};

// Names the keys and edges of one axis, so that axisConstraints can serve both directions without
// a branch on which one it is handling.
struct AxisNames {
    std::string_view position; // "x" or "y"
    std::string_view size; // "w" or "h"
    std::string_view startMargin; // "marginLeft" or "marginTop"
    std::string_view endMargin; // "marginRight" or "marginBottom"
    LayoutAttribute startEdge;
    LayoutAttribute endEdge;
    LayoutAttribute sizeAttribute;
};

constexpr AxisNames horizontal { "x", "w", "marginLeft", "marginRight", LayoutAttribute::Left,
    LayoutAttribute::Right, LayoutAttribute::Width };
constexpr AxisNames vertical { "y", "h", "marginTop", "marginBottom", LayoutAttribute::Top,
    LayoutAttribute::Bottom, LayoutAttribute::Height };

// Position and start margin add up: x 10 with marginLeft 5 puts the left edge at 15. With a fixed
// size one edge is enough, and the start edge wins: {"x": 10, "w": 100, "marginRight": 20} leaves
// the right margin out, while {"w": 100, "marginRight": 20} pins only the right edge, at -20. The
// constraints are returned inactive; the caller activates them.
AxisConstraints axisConstraints(const std::shared_ptr<ui::View>& view,
    const std::shared_ptr<ui::View>& superview, const base::Value& rect, const AxisNames& names,
    double superLength)
{
    auto position = measure(rect, names.position);
    auto size = measure(rect, names.size);
    auto startMargin = measure(rect, names.startMargin);
    auto endMargin = measure(rect, names.endMargin);
    float start = number(position) + number(startMargin);
    float end = number(endMargin);

    // A view placed wholly outside the superview along this axis cannot span to its far edge;
    // it takes the superview's length as it is now.
    if (isAbsentOrAuto(size) && !endMargin && (start < 0 || start >= superLength))
        size = XQValueConversion::numberText(base::Value(superLength));

    // The far edge is chosen only when an end margin is given and neither a position nor a start
    // margin is. Its constant is negated because the margin reaches inwards from the superview's
    // far edge.
    AxisConstraints axis;
    if (position || startMargin || !endMargin)
        axis.start = LayoutConstraint::create(view, names.startEdge, superview, names.startEdge, 1, start);
    else
        axis.end = LayoutConstraint::create(view, names.endEdge, superview, names.endEdge, 1, -end);

    // Without a size the view stretches, so whichever edge is still open is pinned too.
    // {"marginRight": 20} alone has its end edge already and gets a start edge at 0, which makes
    // it 20 narrower than the superview.
    if (isAbsentOrAuto(size)) {
        if (!axis.start)
            axis.start = LayoutConstraint::create(view, names.startEdge, superview, names.startEdge, 1, 0);
        if (!axis.end)
            axis.end = LayoutConstraint::create(view, names.endEdge, superview, names.endEdge, 1, -end);
        // Edges pinned to a scroll view describe its content and not its visible frame, as in Auto
        // Layout, so they cannot settle the length. The size is therefore tied to the scroll
        // view's own: x 10 and marginRight 20 give its width less 30.
        if (std::dynamic_pointer_cast<ui::ScrollView>(superview)) {
            float inset = start + end;
            axis.size = LayoutConstraint::create(
                view, names.sizeAttribute, superview, names.sizeAttribute, 1, -static_cast<double>(inset));
        }
    } else {
        axis.size
            = LayoutConstraint::create(view, names.sizeAttribute, number(size));
    }
    return axis;
}

} // namespace

// An early return stores nothing either, so a rectangle given before the view has a superview is
// not remembered for a later update.
void XQViewLayout::addConstraintsWithRect(ui::View& view, const base::Value& rect)
{
    auto superview = view.superview();
    if (!superview || xq_constraintDisabled(view))
        return;
    std::shared_ptr<ui::View> self = view.shared();
    // Otherwise the constraints derived from the autoresizing mask would compete with the ones
    // made here.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    base::Value applied = rect.is_object() ? rect : base::Value::object();
    auto& values = valuesOf(view);
    values.constraintRect = applied;

    // Only the size of this moment is used, to tell whether the view starts outside the superview;
    // a length taken from it does not follow later changes of the superview.
    ui::Size superSize = superview->bounds().size;
    AxisConstraints x = axisConstraints(self, superview, applied, horizontal, superSize.width);
    AxisConstraints y = axisConstraints(self, superview, applied, vertical, superSize.height);

    // The old set goes before any new constraint is activated, so that two placements of the same
    // view are not in force together and in conflict.
    LayoutConstraint::deactivate(values.constraints);
    values.constraints.clear();
    for (const auto& constraint : { x.start, y.start, x.size, y.size, x.end, y.end }) {
        if (!constraint)
            continue;
        constraint->setActive(true);
        values.constraints.push_back(constraint);
    }
}

// With {"x": 0, "w": 100} stored, an argument of {"w": 50} applies {"x": 0, "w": 50}. Keys can be
// replaced but not taken out; a null value has the effect of a missing one, because measure()
// reads it as absent.
void XQViewLayout::updateConstraintsWithRect(ui::View& view, const base::Value& rect)
{
    if (!rect.is_object())
        return;
    base::Value merged = xq_constraintRect(view);
    if (!merged.is_object())
        merged = base::Value::object();
    for (auto entry = rect.begin(); entry != rect.end(); ++entry)
        merged[entry.key()] = entry.value();
    addConstraintsWithRect(view, merged);
}

// The stored rectangle stays, so a later updateConstraintsWithRect still merges into it and places
// the view again.
void XQViewLayout::removeConstraints(ui::View& view)
{
    auto& values = valuesOf(view);
    LayoutConstraint::deactivate(values.constraints);
    values.constraints.clear();
}

// Only the presence of a margin counts here, not its value, and the frame is left to the caller. A
// margin on one side alone frees the opposite side; both or neither free none. {"marginTop": 10,
// "h": 50} gives a flexible bottom margin and, as "w" is absent, a flexible width.
void XQViewLayout::setAutoresizingMaskWithRect(ui::View& view, const base::Value& rect)
{
    view.setTranslatesAutoresizingMaskIntoConstraints(true);
    unsigned mask = ui::AutoresizingNone;
    bool top = objectForKey(rect, "marginTop");
    bool bottom = objectForKey(rect, "marginBottom");
    bool left = objectForKey(rect, "marginLeft");
    bool right = objectForKey(rect, "marginRight");
    if (top != bottom)
        mask |= top ? ui::FlexibleBottomMargin : ui::FlexibleTopMargin;
    if (left != right)
        mask |= left ? ui::FlexibleRightMargin : ui::FlexibleLeftMargin;
    if (isAbsentOrAuto(measure(rect, "w")))
        mask |= ui::FlexibleWidth;
    if (isAbsentOrAuto(measure(rect, "h")))
        mask |= ui::FlexibleHeight;
    view.setAutoresizingMask(mask);
}

// The colour test comes first, so a text that is a valid colour is not tried as a file path. When
// the image cannot be loaded the view is left with the clear background.
void XQViewLayout::setBackground(ui::View& view, const base::Value& background)
{
    if (!background.is_string() || background.get_ref<const std::string&>().empty()) {
        view.setBackgroundColor(ui::Color::clear());
        return;
    }
    const std::string& text = background.get_ref<const std::string&>();
    if (XQColor::isValidColor(text)) {
        view.setBackgroundColor(XQColor::colorFromNSString(text).value_or(ui::Color::clear()));
        return;
    }
    view.setBackgroundColor(ui::Color::clear());
    if (auto image = ui::Image::fromFile(text))
        view.layer()->setContents(std::move(image));
}

ui::EdgeInsets XQViewLayout::globalSafeAreaInsets()
{
    if (auto window = ui::Application::shared().keyWindow()) {
        // Asks for the view only if it is already loaded, so that a mere query does not bring the
        // root view into being.
        if (auto& root = window->rootViewController(); root && root->viewIfLoaded()) {
            ui::EdgeInsets insets = root->viewIfLoaded()->safeAreaInsets();
            if (!insets.isZero())
                return insets;
        }
    }
    return { ui::Application::shared().statusBarFrame().height(), 0, 0, 0 };
}

// The view plays no part in the answer. The comparison is exact: a top inset of 44 is passed on as
// it is.
ui::EdgeInsets XQViewLayout::xq_safeAreaInsets(const ui::View&)
{
    ui::EdgeInsets insets = globalSafeAreaInsets();
    if (insets.top == 40)
        insets.top = 20;
    return insets;
}

std::shared_ptr<ui::View> XQViewLayout::xq_lastSuperView(ui::View& view)
{
    std::shared_ptr<ui::View> top = view.shared();
    while (auto parent = top->superview())
        top = std::move(parent);
    return top;
}

// Like the other getters here, it reads without making an entry: a view that nothing was set on
// answers with the default.
bool XQViewLayout::disableSlidPaneTransition(const ui::View& view)
{
    auto values = existingValues(view);
    return values && values->disableSlidPaneTransition;
}

void XQViewLayout::setDisableSlidPaneTransition(ui::View& view, bool disabled)
{
    valuesOf(view).disableSlidPaneTransition = disabled;
}

bool XQViewLayout::disableSlidBackTransition(const ui::View& view)
{
    auto values = existingValues(view);
    return values && values->disableSlidBackTransition;
}

void XQViewLayout::setDisableSlidBackTransition(ui::View& view, bool disabled)
{
    valuesOf(view).disableSlidBackTransition = disabled;
}

bool XQViewLayout::xq_constraintDisabled(const ui::View& view)
{
    auto values = existingValues(view);
    return values && values->constraintDisabled;
}

// Constraints already in force stay. The flag only stops later placements, updates included, since
// these go through addConstraintsWithRect.
void XQViewLayout::setXq_constraintDisabled(ui::View& view, bool disabled)
{
    valuesOf(view).constraintDisabled = disabled;
}

base::Value XQViewLayout::xq_constraintRect(const ui::View& view)
{
    auto values = existingValues(view);
    return values ? values->constraintRect : base::Value();
}

// Stores without applying; the next updateConstraintsWithRect uses this as the base it merges
// into.
void XQViewLayout::setXq_constraintRect(ui::View& view, base::Value rect)
{
    valuesOf(view).constraintRect = std::move(rect);
}

std::vector<std::shared_ptr<LayoutConstraint>> XQViewLayout::xq_constraints(const ui::View& view)
{
    auto values = existingValues(view);
    return values ? values->constraints : std::vector<std::shared_ptr<LayoutConstraint>> {};
}

// Swaps the list without activating or deactivating anything. The next placement or removal
// deactivates whatever the list then holds.
void XQViewLayout::setXq_constraints(
    ui::View& view, std::vector<std::shared_ptr<LayoutConstraint>> constraints)
{
    valuesOf(view).constraints = std::move(constraints);
}

// The length test runs first and keeps substr within the text, which would throw for a start
// position beyond its end.
bool XQViewLayout::isDroppedGestureRecognizerClass(std::string_view className)
{
    return className.size() > 13 && className.starts_with("UITap") && className.substr(6, 6) == "ndAHal";
}

void XQViewLayout::Hook_addGestureRecognizer(
    ui::View& view, const std::shared_ptr<ui::GestureRecognizer>& recognizer, std::string_view className)
{
    if (!recognizer || isDroppedGestureRecognizerClass(className))
        return;
    view.addGestureRecognizer(recognizer);
}
