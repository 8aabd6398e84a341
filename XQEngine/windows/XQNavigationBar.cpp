/*
 * Runs a navigation bar view that stores its settings and passes them to two subviews, one
 * painting the background and one holding title and buttons. Most setters keep a copy here and
 * forward the value, while fonts and buttons live in the content view alone. Once the bar sits in
 * a superview and can find a view controller, it pins itself with constraints; hiding, showing and
 * height changes then work by altering the constants of those constraints. Layout and hiding both
 * measure the controller's top layout guide, so they depend on that controller lookup.
 */
#include "XQEngine/windows/XQNavigationBar.h"

#include "XQEngine/windows/XQCustomNavigationBarExtension.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

XQNavigationBar::XQNavigationBar(const ui::Rect& frame)
    : ui::View(frame)
    , m_barBackground(XQBarBackground::create())
    , m_contentView(XQNavigationBarContentView::create())
{
    // The first bar installs the default back button of every controller that shows one.
    XQCustomNavigationBarExtension::install();
}

XQNavigationBar::~XQNavigationBar() = default;

std::shared_ptr<XQNavigationBar> XQNavigationBar::create()
{
    // The subviews are attached here, so a bar constructed directly has both objects but shows
    // neither.
    auto bar = std::make_shared<XQNavigationBar>();
    bar->addSubview(bar->m_barBackground);
    bar->addSubview(bar->m_contentView);
    return bar;
}

// Values ------------------------------------------------------------------------------------------------

void XQNavigationBar::setBlurEffectEnabled(bool enabled)
{
    m_blurEffectEnabled = enabled;
    m_barBackground->setBlurEffectEnabled(enabled);
}

void XQNavigationBar::setShowLoading(bool show)
{
    m_showLoading = show;
    m_contentView->setShowLoading(show);
}

void XQNavigationBar::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    m_contentView->setHidesBackButton(hides);
}

void XQNavigationBar::setStatusBarAppearance(bool appearance)
{
    m_statusBarAppearance = appearance;
    setNeedsLayout();
}

void XQNavigationBar::setHeight(double height)
{
    // Before the constraints exist the value is only stored; didMoveToSuperview builds the height
    // constraint from it later.
    m_height = height;
    if (m_heightConstraint)
        m_heightConstraint->setConstant(height);
}

void XQNavigationBar::setBackground(XQBarFill background)
{
    m_background = std::move(background);
    m_barBackground->setBackground(m_background);
}

void XQNavigationBar::setShadow(std::optional<ui::Color> shadow)
{
    m_shadow = shadow;
    m_barBackground->setShadow(shadow);
}

void XQNavigationBar::setColor(std::optional<ui::Color> color)
{
    m_color = color;
    m_contentView->setColor(color);
}

void XQNavigationBar::setTitle(std::optional<std::string> title)
{
    // Copied first, because the forwarding call below moves the argument away.
    m_title = title;
    m_contentView->setTitle(std::move(title));
}

void XQNavigationBar::setTitleAction(TitleAction action)
{
    m_titleAction = std::move(action);
    // The bar owns the content view, which keeps this closure; a strong pointer would form a cycle
    // and keep the bar alive. The closure reads m_titleAction when it runs, so an empty action
    // does nothing.
    std::weak_ptr<XQNavigationBar> weakSelf = sharedAs<XQNavigationBar>();
    m_contentView->setTitleAction([weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->m_titleAction)
            self->m_titleAction();
    });
}

std::shared_ptr<ui::Font> XQNavigationBar::font() const
{
    return m_contentView->font();
}

void XQNavigationBar::setFont(std::shared_ptr<ui::Font> font)
{
    m_contentView->setFont(std::move(font));
}

std::shared_ptr<ui::Button> XQNavigationBar::backBarButtonItem() const
{
    return m_contentView->backBarButtonItem();
}

void XQNavigationBar::setBackBarButtonItem(std::shared_ptr<ui::Button> button)
{
    m_contentView->setBackBarButtonItem(std::move(button));
}

std::shared_ptr<ui::Button> XQNavigationBar::closeBarButtonItem() const
{
    return m_contentView->closeBarButtonItem();
}

void XQNavigationBar::setCloseBarButtonItem(std::shared_ptr<ui::Button> button)
{
    m_contentView->setCloseBarButtonItem(std::move(button));
}

const XQNavigationBar::Buttons& XQNavigationBar::leftBarButtonItems() const
{
    return m_contentView->leftBarButtonItems();
}

void XQNavigationBar::setLeftBarButtonItems(Buttons buttons)
{
    m_contentView->setLeftBarButtonItems(std::move(buttons));
}

const XQNavigationBar::Buttons& XQNavigationBar::rightBarButtonItems() const
{
    return m_contentView->rightBarButtonItems();
}

void XQNavigationBar::setRightBarButtonItems(Buttons buttons)
{
    m_contentView->setRightBarButtonItems(std::move(buttons));
}

void XQNavigationBar::updateBarButtonLayout()
{
    m_contentView->setNeedsLayout();
}

// Controller and constraints ---------------------------------------------------------------------------

std::shared_ptr<ui::ViewController> XQNavigationBar::viewController()
{
    if (auto stored = m_viewController.lock())
        return stored;
    // The search starts above the bar itself. A failed search stores nothing, so the next call
    // walks the chain again; a found controller is held weakly and looked up anew once it has
    // gone.
    for (auto responder = nextResponder(); responder; responder = responder->nextResponder()) {
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(responder)) {
            m_viewController = controller;
            return controller;
        }
    }
    return nullptr;
}

double XQNavigationBar::topGuideLength()
{
    auto controller = viewController();
    return controller ? controller->topLayoutGuide()->layoutFrame().height() : 0;
}

void XQNavigationBar::didMoveToSuperview()
{
    ui::View::didMoveToSuperview();
    auto superview = this->superview();
    // The height constraint doubles as the mark that pinning is done, so later moves add no second
    // set. Leaving early for want of a superview or controller keeps it null, and the next move
    // tries again.
    if (m_heightConstraint || !superview)
        return;
    auto controller = viewController();
    if (!controller)
        return;
    // Must be off before activation, or constraints derived from the frame would compete with the
    // ones below.
    setTranslatesAutoresizingMaskIntoConstraints(false);
    auto self = sharedAs<XQNavigationBar>();
    m_topConstraint = ui::LayoutConstraint::create(self, ui::LayoutAttribute::Top,
        ui::LayoutItem(controller->topLayoutGuide()), ui::LayoutAttribute::Bottom, 1, 0);
    m_heightConstraint = ui::LayoutConstraint::create(self, ui::LayoutAttribute::Height, m_height);
    ui::LayoutConstraint::activate({ m_topConstraint,
        ui::LayoutConstraint::create(
            self, ui::LayoutAttribute::Right, superview, ui::LayoutAttribute::Right, 1, 0),
        m_heightConstraint,
        ui::LayoutConstraint::create(
            self, ui::LayoutAttribute::Left, superview, ui::LayoutAttribute::Left, 1, 0) });
}

// Hiding --------------------------------------------------------------------------------------------------

void XQNavigationBar::setHidden(bool hidden)
{
    if (hidden == isHidden())
        return;
    ui::View::setHidden(hidden);
    // The constant counts from the guide's bottom. With height 45 and a guide of 20 it becomes
    // -65, which puts the bar's top at -45 and its bottom at 0, just out of view.
    if (m_topConstraint)
        m_topConstraint->setConstant(hidden ? -(m_height + topGuideLength()) : 0);
}

void XQNavigationBar::setHidden(bool hidden, bool animated)
{
    if (hidden == isHidden())
        return;
    if (!animated) {
        setHidden(hidden);
        return;
    }
    if (hidden) {
        // Only the constraint moves here; the hidden flag waits for the completion, since a hidden
        // view would vanish before sliding.
        if (m_topConstraint)
            m_topConstraint->setConstant(-(m_height + topGuideLength()));
    } else {
        // Clears the flag and resets the constant to 0 before the animation, so the bar is visible
        // while it slides in.
        setHidden(false);
    }
    auto superview = this->superview();
    if (!superview)
        return;
    std::weak_ptr<XQNavigationBar> weakSelf = sharedAs<XQNavigationBar>();
    std::weak_ptr<ui::View> weakSuperview = superview;
    ui::View::animate(
        ui::NavigationController::barHideShowDuration,
        [weakSuperview] {
            // A changed constant shows only at the next layout pass; forcing that pass inside the
            // animation block is what animates the move.
            if (auto view = weakSuperview.lock())
                view->layoutIfNeeded();
        },
        [weakSelf, hidden](bool) {
            auto self = weakSelf.lock();
            // Calls the base class directly because the top constraint already holds its hidden
            // position.
            if (self && hidden)
                self->ui::View::setHidden(true);
        });
}

// Layout --------------------------------------------------------------------------------------------------

void XQNavigationBar::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect bounds = this->bounds();
    if (viewController()) {
        double statusBar = m_statusBarAppearance ? topGuideLength() : 0;
        // With a 320 by 45 bar and a guide of 20, the background starts at -20 and is 65 high, so
        // its bottom still meets the bar's.
        m_barBackground->setFrame(ui::Rect(0, -statusBar, bounds.width(), bounds.height() + statusBar));
    } else {
        m_barBackground->setFrame(ui::Rect(ui::Point(), bounds.size));
    }
    // The left inset, or 8 if that is larger, is taken off both sides, which keeps the content
    // centred: a width of 320 with no inset leaves 304.
    double margin = std::max(safeAreaInsets().left, sideMargin);
    m_contentView->setFrame(ui::Rect(margin, 0, bounds.width() - 2 * margin, bounds.height()));
}
