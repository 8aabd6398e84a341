/*
 * Builds, lays out, shows and dismisses a bottom sheet of buttons. The factory creates the rows
 * once and wires their touch events; layout then works upward from the bottom edge and runs again
 * on rotation. The buttons sit in one vector, list rows first and the cancel button last, so a
 * button's reported index is also its position there, which the per-index styling relies on. A
 * press reports to the delegate, or to the action handler if there is no live delegate, and then
 * slides the sheet out. The dimming cover is a sibling of the sheet in the host, so both are added
 * and removed together.
 */
#include "XQEngine/elements/XQActionSheet.h"

#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/elements/XQActionSheetMetrics.h"
#include "XQEngine/elements/XQActionSheetTitleView.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

constexpr unsigned bottomCorners = ui::MinXMaxYCorner | ui::MaxXMaxYCorner;
// Used below the lowest element, between the list and the cancel button, and as the minimum space
// at the top.
constexpr double gap = 8;

// Rounds only the outer corners of the column. Three rows without a title get top, none, bottom;
// with a title they get none, none, bottom, because the title block forms the top of the column. A
// single row is both first and last, so it is handled before the position checks.
std::shared_ptr<XQActionSheetButton> listButton(size_t position, size_t count, bool hasTitle)
{
    if (count == 1)
        return hasTitle ? XQActionSheetButton::initWithBottomCornersRounded()
                        : XQActionSheetButton::initWithAllCornersRounded();
    if (position == 0)
        return hasTitle ? XQActionSheetButton::initWithNoCornersRounded()
                        : XQActionSheetButton::initWithTopCornersRounded();
    if (position + 1 == count)
        return XQActionSheetButton::initWithBottomCornersRounded();
    return XQActionSheetButton::initWithNoCornersRounded();
}

} // namespace

XQActionSheet::XQActionSheet(const ui::Rect& frame)
    : ui::View(frame)
{
}

XQActionSheet::~XQActionSheet()
{
    // The observer was registered with this sheet as its key, so the entry is dropped along with
    // it.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

// The way to get a usable sheet: the constructor alone creates neither cover nor list, which
// showing and layout dereference. Building is a separate step because it takes a weak pointer to
// the sheet, which needs the shared owner to exist first.
std::shared_ptr<XQActionSheet> XQActionSheet::initWithTitle(const std::optional<std::string>& title,
    std::weak_ptr<XQActionSheetDelegate> delegate, const std::optional<std::string>& cancelButtonTitle,
    const std::optional<std::string>& destructiveButtonTitle,
    const std::optional<std::vector<std::string>>& otherButtonTitles, const ui::Rect& frame)
{
    auto sheet = std::make_shared<XQActionSheet>(frame);
    sheet->m_delegate = std::move(delegate);
    sheet->build(title, cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
    return sheet;
}

void XQActionSheet::build(const std::optional<std::string>& title,
    const std::optional<std::string>& cancelTitle, const std::optional<std::string>& destructiveTitle,
    const std::optional<std::vector<std::string>>& others)
{
    ui::Rect sheetFrame = frame();
    // Computes the shared metrics for this frame before they are read; row sizes below and in the
    // layout come from them.
    XQActionSheetMetrics::computeForSize(sheetFrame.width(), sheetFrame.height());
    const auto& metrics = XQActionSheetMetrics::current();
    // The notification and tap closures hold the sheet weakly, so neither registration keeps it
    // alive.
    std::weak_ptr<XQActionSheet> weakSelf = sharedAs<XQActionSheet>();
    base::NotificationCenter::defaultCenter().addObserver(this,
        ui::ApplicationDidChangeStatusBarOrientationNotification, [weakSelf](const base::Notification&) {
            if (auto self = weakSelf.lock())
                self->rotateToCurrentOrientation();
        });

    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setBackgroundColor(ui::Color::clear());

    m_transparentView = ui::View::create(sheetFrame);
    m_transparentView->setCenter(ui::Point { sheetFrame.width() / 2, sheetFrame.height() / 2 });
    m_transparentView->setBackgroundColor(ui::Color(0, 0, 0, 0.4));
    // Starts invisible. Showing fades alpha to 1, and the colour's own 0.4 then gives the final
    // dimming.
    m_transparentView->setAlpha(0);
    m_transparentView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    if (title) {
        m_titleView = XQActionSheetTitleView::initWithTitle(*title);
        addSubview(m_titleView);
    }

    // The destructive title goes in first, so its row is index 0. With "Delete", then "A" and "B",
    // the rows are 0, 1 and 2, and a cancel button gets 3.
    std::vector<std::string> titles;
    if (destructiveTitle) {
        titles.push_back(*destructiveTitle);
        m_hasDestructiveButton = true;
    }
    if (others)
        titles.insert(titles.end(), others->begin(), others->end());

    const unsigned margins = ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin;
    m_scrollContainer = ui::View::create();
    m_scrollContainer->setBackgroundColor(ui::Color::clear());
    m_scrollContainer->setClipsToBounds(true);
    m_scrollContainer->setAutoresizingMask(margins);
    addSubview(m_scrollContainer);
    m_scrollView = std::make_shared<ui::ScrollView>();
    m_scrollView->setBounces(false);
    m_scrollView->setClipsToBounds(true);
    m_scrollView->setBackgroundColor(ui::Color::clear());
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setAutoresizingMask(margins);
    m_scrollContainer->addSubview(m_scrollView);

    const size_t count = titles.size();
    for (size_t position = 0; position < count; ++position) {
        auto button = listButton(position, count, m_titleView != nullptr);
        button->setTitle(titles[position]);
        button->setIndex(static_cast<int64_t>(position));
        button->setFrame(ui::Rect(
            0, metrics.rowHeight * static_cast<double>(position), metrics.buttonWidth, metrics.rowHeight));
        m_scrollView->addSubview(button);
        m_buttons.push_back(button);
    }
    // The content size keeps the full list height. Layout may later shrink only the frame, and
    // that difference is what makes the list scroll.
    ui::Size listSize { metrics.buttonWidth, metrics.rowHeight * static_cast<double>(count) };
    m_scrollView->setFrame(ui::Rect(0, 0, listSize.width, listSize.height));
    m_scrollView->setContentSize(listSize);

    // The cancel button is a child of the sheet, not of the scroll view, so it stays in place
    // while the list scrolls. It must be appended after the list rows: its index is the row count,
    // and tapHandle takes the last button as cancel.
    if (cancelTitle) {
        m_cancelButton = XQActionSheetButton::initWithAllCornersRounded();
        m_cancelButton->titleLabel()->setFont(ui::Font::boldSystemFont(21));
        m_cancelButton->setTitle(*cancelTitle);
        m_cancelButton->setAutoresizingMask(margins);
        m_cancelButton->setIndex(static_cast<int64_t>(count));
        addSubview(m_cancelButton);
        m_buttons.push_back(m_cancelButton);
        m_hasCancelButton = true;
        // Without a cancel button this stays false and removeFromView does nothing until a row has
        // been pressed.
        m_shouldCancelOnTouch = true;
        addGestureRecognizer(
            ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer& recognizer) {
                if (auto self = weakSelf.lock())
                    self->tapHandle(recognizer);
            }));
    }

    // Runs once all buttons, cancel included, are in the vector, since it wires what it finds
    // there.
    setUpTheActions();
    if (m_hasDestructiveButton && !m_buttons.empty()) {
        auto& destructive = *m_buttons.front();
        destructive.setTitleColor(XQActionSheetButton::destructiveTextColor());
        // The stored colours are set as well as the visible one, because the default pressed look
        // writes them back on press and release.
        destructive.originalTextColor = XQActionSheetButton::destructiveTextColor();
        destructive.highlightTextColor = XQActionSheetButton::destructiveTextColor();
    }
    // Comes last: it needs the cancel button, the title view and the list's content size.
    setUpTheActionSheet();
}

void XQActionSheet::setUpTheActions()
{
    // Each button stores these closures, so a strong pointer to the button would be a cycle that
    // never frees it. The sheet is held weakly for the same reason, as it owns the buttons.
    std::weak_ptr<XQActionSheet> weakSelf = sharedAs<XQActionSheet>();
    for (const auto& button : m_buttons) {
        std::weak_ptr<XQActionSheetButton> weakButton = button;
        // Turns a member function into a control handler that runs only while both sheet and
        // button are alive.
        auto target = [weakSelf, weakButton](void (XQActionSheet::*method)(XQActionSheetButton&)) {
            return [weakSelf, weakButton, method](ui::Control&) {
                auto self = weakSelf.lock();
                auto pressed = weakButton.lock();
                if (self && pressed)
                    ((*self).*method)(*pressed);
            };
        };
        button->addTarget(target(&XQActionSheet::buttonClicked), ui::ControlEventTouchUpInside);
        button->addTarget(target(&XQActionSheet::highlightPressedButton),
            ui::ControlEventTouchDown | ui::ControlEventTouchDragEnter);
        // Lifting the finger inside a row both clicks it and restores its look; dragging out or a
        // cancelled touch only restores it.
        button->addTarget(target(&XQActionSheet::unhighlightPressedButton),
            ui::ControlEventTouchCancel | ui::ControlEventTouchUpInside | ui::ControlEventTouchDragExit);
    }
}

// Stacks everything upward from the bottom edge, with L as the height already used. For height
// 600, no safe area and rows of 50, the cancel button sits at y 542 and L becomes 66; three rows
// then take 150 and start at y 384. Safe to repeat, since it derives each position from the
// current bounds.
void XQActionSheet::setUpTheActionSheet()
{
    const auto& metrics = XQActionSheetMetrics::current();
    const double W = metrics.buttonWidth;
    const double H = metrics.rowHeight;
    const double w = bounds().width();
    const double h = bounds().height();
    double L = XQViewLayout::globalSafeAreaInsets().bottom + gap;
    if (m_cancelButton) {
        m_cancelButton->setFrame(ui::Rect((w - W) / 2, h - L - H, W, H));
        L += H + gap;
    }
    double content = m_scrollView->contentSize().height;
    double containerHeight = content;
    // A list too tall for the space is cut to leave one gap at the top. In the same example,
    // twelve rows need 600 but get 526, starting at y 8.
    if (h < L + content + gap)
        containerHeight = (h - gap) - L;
    m_scrollContainer->setFrame(ui::Rect((w - W) / 2, h - L - containerHeight, W, containerHeight));
    m_scrollView->setFrame(m_scrollContainer->bounds());

    bool titleShown = false;
    if (m_titleView) {
        // v is the height taken by the list and everything below it, so the title's bottom edge
        // goes at h - v, touching the list. If no room is left above the top gap, the title is
        // hidden; if there is some but too little, it is squeezed. With v 566 and a title of 60 in
        // a height of 600, it gets 26.
        double v = m_scrollView->frame().height() + L;
        if (h - gap <= v) {
            m_titleView->setHidden(true);
        } else {
            m_titleView->setHidden(false);
            titleShown = true;
            double titleHeight = m_titleView->frame().height();
            if (h < titleHeight + v + gap)
                m_titleView->setFrame(ui::Rect((w - W) / 2, gap, W, (h - gap) - v));
            else
                m_titleView->setFrame(ui::Rect((w - W) / 2, h - v - titleHeight, W, titleHeight));
        }
    }
    // Done after the title is decided: a visible title joins the list's top edge, so only the
    // bottom corners are rounded then.
    XQActionSheetButton::setMaskTo(*m_scrollContainer, titleShown ? bottomCorners : ui::AllCorners);
}

void XQActionSheet::rotateToCurrentOrientation()
{
    setUpTheActionSheet();
}

// Starts the sheet one full height below its place and slides it up while the cover fades in. For
// height 600 the centre moves from y 900 to 300. A null host is ignored.
void XQActionSheet::showInView(const std::shared_ptr<ui::View>& host)
{
    if (!host)
        return;
    host->addSubview(shared());
    // The sheet must already be in the host, as the cover is placed relative to it.
    host->insertSubviewBelow(m_transparentView, this);
    const double w = bounds().width();
    const double h = bounds().height();
    setCenter(ui::Point { w / 2, h / 2 + h });
    m_transparentView->setCenter(ui::Point { w / 2, h / 2 });
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    auto self = sharedAs<XQActionSheet>();
    ui::View::animate(
        showDuration, 0, options,
        [this, w, h] {
            m_transparentView->setAlpha(1);
            // The completion holds the sheet strongly until the slide ends, and only then does it
            // count as visible.
            setCenter(ui::Point { w / 2, h - frame().height() / 2 });
        },
        [self](bool) { self->m_visible = true; });
}

// Slides the sheet down by the cover's height while the cover fades out. Both leave the host only
// in the completion, which keeps the sheet alive until then.
void XQActionSheet::removeFromView()
{
    if (!m_shouldCancelOnTouch)
        return;
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    auto self = sharedAs<XQActionSheet>();
    ui::View::animate(
        removeDuration, 0, options,
        [this] {
            m_transparentView->setAlpha(0);
            ui::Rect cover = m_transparentView->frame();
            setCenter(ui::Point { cover.width() / 2, center().y + cover.height() });
        },
        [self](bool) {
            self->m_transparentView->removeFromSuperview();
            self->removeFromSuperview();
            self->m_visible = false;
        });
}

void XQActionSheet::dismissWithClickedButtonIndex(int64_t index, bool animated)
{
    // Keeps the sheet alive through the call, since leaving the host may drop its last other owner
    // before the delegate is told.
    auto self = sharedAs<XQActionSheet>();
    if (animated) {
        removeFromView();
    } else {
        m_transparentView->removeFromSuperview();
        removeFromSuperview();
        m_visible = false;
    }
    // The handler is only a fallback for a missing or expired delegate; the two are not both
    // called. Here the report follows the start of the removal, whereas buttonClicked reports
    // first.
    if (auto delegate = m_delegate.lock())
        delegate->actionSheet(*this, index);
    else if (m_actionHandler)
        m_actionHandler(index);
}

void XQActionSheet::buttonClicked(XQActionSheetButton& button)
{
    // The callback may release the sheet, so a reference is held until the removal has started.
    auto self = sharedAs<XQActionSheet>();
    if (auto delegate = m_delegate.lock())
        delegate->actionSheet(*this, button.index());
    else if (m_actionHandler)
        m_actionHandler(button.index());
    // A press must close the sheet even when it has no cancel button; without this, removeFromView
    // would return early.
    m_shouldCancelOnTouch = true;
    removeFromView();
}

void XQActionSheet::tapHandle(ui::TapGestureRecognizer& recognizer)
{
    if (!m_tapToClose || recognizer.state() != ui::GestureRecognizerState::Ended || m_buttons.empty())
        return;
    // The title block takes its own taps.
    if (m_titleView && !m_titleView->isHidden()) {
        // The point is converted to the title view's own coordinates before the hit test. A hidden
        // title does not block taps.
        ui::Point point = recognizer.locationInView(m_titleView.get());
        if (m_titleView->pointInside(point, nullptr))
            return;
    }
    // The recognizer is added only together with a cancel button, so the last button is that one
    // and the tap reports its index.
    buttonClicked(*m_buttons.back());
}

void XQActionSheet::highlightPressedButton(XQActionSheetButton& button)
{
    showPressedState(button, true);
}

void XQActionSheet::unhighlightPressedButton(XQActionSheetButton& button)
{
    showPressedState(button, false);
}

void XQActionSheet::showPressedState(XQActionSheetButton& button, bool pressed)
{
    // The press animates faster than the release.
    ui::View::animate(pressed ? 0.15 : 0.3, [this, &button, pressed] {
        switch (m_buttonResponse) {
        case 0:
            // Released rows settle at 0.95, not at full opacity.
            button.setAlpha(pressed ? 0.8 : 0.95);
            break;
        case 2:
            button.setTransform(
                pressed ? ui::AffineTransform::scale(0.98, 0.95) : ui::AffineTransform::identity());
            break;
        case 3:
            // The default response. Colours come from the button's stored pairs, so a release
            // returns to the stored originals whatever was shown before.
            button.setBackgroundColor(
                pressed ? button.highlightBackgroundColor : button.originalBackgroundColor);
            button.setTitleColor(pressed ? button.highlightTextColor : button.originalTextColor);
            break;
        default: {
            // Title and background colours trade places, and trade back on release.
            ui::Color title = button.currentTitleColor();
            button.setTitleColor(button.backgroundColor().value_or(ui::Color::clear()));
            button.setBackgroundColor(title);
            break;
        }
        }
    });
}

bool XQActionSheet::isDestructive(const XQActionSheetButton& button) const
{
    // Compares identity with the first button, where build puts the destructive row.
    return m_hasDestructiveButton && !m_buttons.empty() && m_buttons.front().get() == &button;
}

void XQActionSheet::setCoverColor(const ui::Color& color)
{
    m_transparentView->setBackgroundColor(color);
}

void XQActionSheet::setButtonTextColor(const ui::Color& color)
{
    // The destructive row keeps its own colour. For the others the original is updated too, so
    // that a release does not bring back the old colour.
    for (const auto& button : m_buttons) {
        if (isDestructive(*button))
            continue;
        button->setTitleColor(color);
        button->originalTextColor = color;
    }
}

void XQActionSheet::setButtonBackgroundColor(const ui::Color& color)
{
    // Unlike the text colour, this includes the destructive row, and the title block follows so
    // the column stays uniform.
    for (const auto& button : m_buttons) {
        button->setBackgroundColor(color);
        button->originalBackgroundColor = color;
    }
    setTitleBackgroundColor(color);
}

void XQActionSheet::setTitleTextColor(const ui::Color& color)
{
    if (m_titleView)
        m_titleView->titleLabel()->setTextColor(color);
}

void XQActionSheet::setTitleBackgroundColor(const ui::Color& color)
{
    if (m_titleView)
        m_titleView->setBackgroundColor(color);
}

void XQActionSheet::setTextColor(const ui::Color& color, XQActionSheetButton& button)
{
    button.setTitleColor(color);
}

void XQActionSheet::setButtonBackgroundColor(const ui::Color& color, size_t index)
{
    // An index past the end is ignored, here and in the other per-index setters. The cancel button
    // is reached through the last index.
    if (index < m_buttons.size())
        m_buttons[index]->setBackgroundColor(color);
}

void XQActionSheet::setButtonTextColor(const ui::Color& color, size_t index)
{
    if (index < m_buttons.size())
        setTextColor(color, *m_buttons[index]);
}

std::optional<ui::Color> XQActionSheet::buttonBackgroundColorAtIndex(size_t index) const
{
    // None means either an index out of range or a button without a background colour.
    return index < m_buttons.size() ? m_buttons[index]->backgroundColor() : std::nullopt;
}

ui::Color XQActionSheet::buttonTextColorAtIndex(size_t index) const
{
    return index < m_buttons.size() ? m_buttons[index]->currentTitleColor() : ui::Color::clear();
}

void XQActionSheet::setButtonHighlightBackgroundColor(const ui::Color& color)
{
    // Only stored; it shows at the next press when the response is 3.
    for (const auto& button : m_buttons)
        button->highlightBackgroundColor = color;
}

void XQActionSheet::setButtonHighlightBackgroundColor(const ui::Color& color, size_t index)
{
    if (index < m_buttons.size())
        m_buttons[index]->highlightBackgroundColor = color;
}

void XQActionSheet::setButtonHighlightTextColor(const ui::Color& color)
{
    for (const auto& button : m_buttons) {
        // The destructive row is skipped here, but the per-index version below can still change
        // it.
        if (!isDestructive(*button))
            button->highlightTextColor = color;
    }
}

void XQActionSheet::setButtonHighlightTextColor(const ui::Color& color, size_t index)
{
    if (index < m_buttons.size())
        m_buttons[index]->highlightTextColor = color;
}

void XQActionSheet::setFont(const std::shared_ptr<ui::Font>& font)
{
    // Covers the cancel button too, replacing the bold font it was built with, and then the title.
    for (const auto& button : m_buttons)
        setFont(font, *button);
    setTitleFont(font);
}

void XQActionSheet::setFont(const std::shared_ptr<ui::Font>& font, size_t index)
{
    if (index < m_buttons.size())
        setFont(font, *m_buttons[index]);
}

void XQActionSheet::setFont(const std::shared_ptr<ui::Font>& font, XQActionSheetButton& button)
{
    button.titleLabel()->setFont(font);
}

void XQActionSheet::setTitleFont(const std::shared_ptr<ui::Font>& font)
{
    if (m_titleView)
        m_titleView->titleLabel()->setFont(font);
}

void XQActionSheet::setTitle(const std::string&)
{
    setUpTheActionSheet();
}

std::string XQActionSheet::buttonTitleAtIndex(size_t index) const
{
    // An index out of range gives an empty string, the same as an empty title.
    return index < m_buttons.size() ? m_buttons[index]->titleLabel()->text() : std::string();
}
