/*
 * Builds the bar's title, loading indicator and two button rows, and places them by hand. The
 * setters store their value, pass it to the label or a row and, when it can change a size, ask for
 * a new layout; layoutSubviews() then works out each frame from the measured sizes. The left row
 * is shared by the back and close buttons and the page's own left buttons. No flag records which
 * of them it shows: the setters read that from the row itself, so the order in which the back and
 * close buttons arrive matters.
 */
#include "XQEngine/windows/XQNavigationBarContentView.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/windows/XQButtonBarStackView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>

XQNavigationBarContentView::XQNavigationBarContentView(const ui::Rect& frame)
    : ui::View(frame)
    , m_titleView(ui::Label::create())
    , m_leftStackView(std::make_shared<XQButtonBarStackView>(XQButtonBarStackView::Direction::FromLeft))
    , m_rightStackView(std::make_shared<XQButtonBarStackView>(XQButtonBarStackView::Direction::FromRight))
{
    setClipsToBounds(true);
    m_titleView->setTextColor(XQColor::labelBlackColor());
    m_titleView->setFont(ui::Font::systemFont(titleFontSize, ui::FontWeight::medium));
    m_titleView->setNumberOfLines(0);
    // The recogniser below sits on the label, so the label itself has to accept touches.
    m_titleView->setUserInteractionEnabled(true);
    // The recogniser lives on the label, which this view owns.
    m_titleView->addGestureRecognizer(
        ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer&) { onTitleAction(); }));
    m_titleView->setHidden(true);
    m_leftStackView->setHidden(true);
    m_rightStackView->setHidden(true);
}

std::shared_ptr<XQNavigationBarContentView> XQNavigationBarContentView::create()
{
    // Subviews are added once make_shared has returned, because no shared_ptr to the view exists
    // while its constructor runs.
    auto content = std::make_shared<XQNavigationBarContentView>();
    content->addSubview(content->m_titleView);
    content->addSubview(content->m_leftStackView);
    content->addSubview(content->m_rightStackView);
    return content;
}

// Title and indicator ---------------------------------------------------------------------------------

void XQNavigationBarContentView::setColor(std::optional<ui::Color> color)
{
    m_color = color;
    // Without a colour the label falls back to the engine's black, while color() goes on reporting
    // none.
    m_titleView->setTextColor(color.value_or(XQColor::labelBlackColor()));
}

std::shared_ptr<ui::Font> XQNavigationBarContentView::font() const
{
    return m_titleView->font();
}

void XQNavigationBarContentView::setFont(std::shared_ptr<ui::Font> font)
{
    if (!font)
        return;
    m_titleView->setFont(std::move(font));
    setNeedsLayout();
}

void XQNavigationBarContentView::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    // An empty string still counts as a title: the label stays visible without text. Only a
    // missing value hides it.
    m_titleView->setText(m_title.value_or(""));
    m_titleView->setHidden(!m_title);
    setNeedsLayout();
}

const std::shared_ptr<ui::ActivityIndicatorView>& XQNavigationBarContentView::loadingView()
{
    if (!m_loadingView) {
        m_loadingView = ui::ActivityIndicatorView::create(ui::ActivityIndicatorStyle::Medium);
        // Hiding on stop is what lets setShowLoading(false) remove the indicator from sight with
        // nothing but stopAnimating().
        m_loadingView->setHidesWhenStopped(true);
        addSubview(m_loadingView);
    }
    return m_loadingView;
}

void XQNavigationBarContentView::setShowLoading(bool show)
{
    m_showLoading = show;
    // Showing may create the indicator; hiding does not create one merely to stop it. Layout
    // reserves room by m_showLoading, so animating loadingView() directly gives the indicator no
    // place beside the title.
    if (show)
        loadingView()->startAnimating();
    else if (m_loadingView)
        m_loadingView->stopAnimating();
    setNeedsLayout();
}

void XQNavigationBarContentView::onTitleAction()
{
    if (m_titleAction)
        m_titleAction();
}

// The left and right rows ------------------------------------------------------------------------------

bool XQNavigationBarContentView::leftShowsBackButton() const
{
    // Compares by identity with the current back button. An empty row gives false, so callers that
    // must tell "empty" from "the page's buttons" test for emptiness as well.
    const auto& shown = m_leftStackView->barButtonItems();
    return !shown.empty() && shown.front() == m_backBarButtonItem;
}

void XQNavigationBarContentView::showInLeftStack(Buttons buttons)
{
    // Changes the contents and leaves the row's hidden state to the caller.
    m_leftStackView->setBarButtonItems(std::move(buttons));
    setNeedsLayout();
}

void XQNavigationBarContentView::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    if (!m_backBarButtonItem)
        return;
    // The page's own buttons stay untouched, and the stored flag takes effect once they are
    // cleared. An empty row passes this test; otherwise a back button that was hidden earlier
    // could not be put back.
    if (!m_leftStackView->barButtonItems().empty() && !leftShowsBackButton())
        return;
    showInLeftStack(hides ? Buttons {} : Buttons { m_backBarButtonItem });
    m_leftStackView->setHidden(m_leftStackView->barButtonItems().empty());
}

void XQNavigationBarContentView::setBackBarButtonItem(std::shared_ptr<ui::Button> button)
{
    // Must be read before m_backBarButtonItem changes. Afterwards the old back button still in the
    // row would no longer match, would pass for a page's button, and the new one would not be
    // shown.
    bool showsOthers = !m_leftStackView->barButtonItems().empty() && !leftShowsBackButton();
    m_backBarButtonItem = std::move(button);
    if (showsOthers)
        return;
    showInLeftStack(m_backBarButtonItem ? Buttons { m_backBarButtonItem } : Buttons {});
    m_leftStackView->setHidden(m_hidesBackButton);
}

void XQNavigationBarContentView::setCloseBarButtonItem(std::shared_ptr<ui::Button> button)
{
    m_closeBarButtonItem = std::move(button);
    const auto& shown = m_leftStackView->barButtonItems();
    // The close button joins the row only when the back button stands there alone, so the back
    // button has to be set first. In any other state the button is just stored.
    if (shown.size() != 1 || shown.front() != m_backBarButtonItem)
        return;
    Buttons buttons { m_backBarButtonItem };
    if (m_closeBarButtonItem)
        buttons.push_back(m_closeBarButtonItem);
    showInLeftStack(std::move(buttons));
}

void XQNavigationBarContentView::setLeftBarButtonItems(Buttons buttons)
{
    m_leftBarButtonItems = std::move(buttons);
    // An empty list hands the row back to the back button, provided one exists and is not hidden.
    // With no back button to show, the empty list itself goes into the row and the row is hidden
    // below.
    if (!m_leftBarButtonItems.empty() || m_hidesBackButton || !m_backBarButtonItem)
        showInLeftStack(m_leftBarButtonItems);
    else
        showInLeftStack({ m_backBarButtonItem });
    m_leftStackView->setHidden(m_leftStackView->barButtonItems().empty());
}

void XQNavigationBarContentView::setRightBarButtonItems(Buttons buttons)
{
    m_rightBarButtonItems = std::move(buttons);
    m_rightStackView->setBarButtonItems(m_rightBarButtonItems);
    m_rightStackView->setHidden(m_rightBarButtonItems.empty());
    setNeedsLayout();
}

// Layout --------------------------------------------------------------------------------------------------

void XQNavigationBarContentView::layoutSubviews()
{
    ui::View::layoutSubviews();
    double width = bounds().width();
    double height = bounds().height();
    // The rows measure their buttons at the bar's height.
    m_leftStackView->setFrame(ui::Rect(0, 0, m_leftStackView->frame().width(), height));
    m_rightStackView->setFrame(
        ui::Rect(m_rightStackView->frame().x(), 0, m_rightStackView->frame().width(), height));
    double left = m_leftStackView->intrinsicContentSize().width;
    double right = m_rightStackView->intrinsicContentSize().width;
    ui::Size title = m_titleView->intrinsicContentSize();
    // A negative measure counts as zero, so that it cannot widen the room computed below.
    title.width = std::max(title.width, 0.0);
    title.height = std::max(title.height, 0.0);
    double titleRoom = m_showLoading ? title.width + loadingSize : title.width;

    bool showsNavigationButtons
        = m_leftBarButtonItems.empty() && m_backBarButtonItem && !m_hidesBackButton && leftShowsBackButton();
    // A back button row that keeps the title from being centred gives up width, down to the
    // button's image. With width 320, left 100, right 20, title 150 and an image 24 wide, the
    // centred room is 320 - 200 - 16 = 104, too little. So left becomes max(24, 85 - 8) = 77,
    // which leaves exactly 150 and the title centred at x = 85.
    if (showsNavigationButtons && left > right
        && titleRoom > width - 2 * std::max(left, right) - 2 * titleMargin) {
        auto image = m_backBarButtonItem->imageForState(ui::ControlStateNormal);
        double imageWidth = image ? image->size().width : backButtonMinimumWidth;
        left = std::max(imageWidth, (width - titleRoom) / 2 - titleMargin);
    }

    double widest = std::max(left, right);
    double x;
    // Centred if the wider row fits on both sides; otherwise moved against the wider row if
    // everything fits side by side; otherwise placed after the left row at full width. With width
    // 320, page buttons of 100 on the left, 20 on the right and a title of 150, centring fails
    // (104), but 150 + 100 + 20 + 16 = 286 fits, so x = 108.
    if (titleRoom <= width - 2 * widest - 2 * titleMargin)
        x = (width - titleRoom) / 2;
    else if (width >= titleRoom + left + right + 2 * titleMargin)
        x = left >= right ? left + titleMargin : width - titleRoom - right - titleMargin;
    else
        x = left + titleMargin;

    if (m_showLoading)
        loadingView()->setFrame(ui::Rect(x, (height - loadingSize) / 2, loadingSize, loadingSize));
    m_titleView->setFrame(ui::Rect(
        m_showLoading ? x + loadingSize + 5 : x, (height - title.height) / 2, title.width, title.height));
    // Uses the width that may have been reduced above, not the row's measured one.
    m_leftStackView->setFrame(ui::Rect(0, 0, left, height));
    m_rightStackView->setFrame(ui::Rect(width - right, 0, right, height));
}
