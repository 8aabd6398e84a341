/*
 * Builds and shows a script error overlay over the key window. Module errors arrive through the
 * presenter hook, which a static initialiser fills, and other callers use showErrorMessage
 * directly. Both take the previous overlay down, keep the new one in a function-local static and
 * call show(), which fits it to the window and has buildPanel create the header strip, title, text
 * and button. After that, inset changes move the header and panel, and layout passes wrap the text
 * again when the width changes.
 */
#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

// The panel stacks a title row, the text and a button row: 268 - 2 * 44 leaves 180 for the text,
// and the button starts at 224.
constexpr double panelHeight = 268;
constexpr double rowHeight = 44;
constexpr ui::Color panelColor { 237.0 / 255, 237.0 / 255, 237.0 / 255, 1 };
constexpr ui::Color blue { 0, 0, 1 };

// A function-local static is constructed on first use, so it does not depend on the order of
// static initialisation.
std::shared_ptr<XQJSErrorView>& onScreen()
{
    static std::shared_ptr<XQJSErrorView> view;
    return view;
}

// Module errors show here.
[[maybe_unused]] const bool installedPresenter = [] {
    // The hook passes the message first and the title second, like showErrorMessage but the
    // reverse of initWithTitle.
    XQModule::errorMessagePresenter().install([](const std::string& message, const std::string& title) {
        XQJSErrorView::showErrorMessage(message, title);
    });
    // The value itself is not read; the constant exists so that its initialiser runs.
    return true;
}();

} // namespace

base::HookPoint<std::shared_ptr<ui::Window>()>& XQJSErrorView::keyWindow()
{
    // The fallback asks for the key window at each call, so an overlay goes to the window that is
    // key when it is shown.
    static base::HookPoint<std::shared_ptr<ui::Window>()> hook(
        "XQJSErrorView.keyWindow", [] { return ui::Application::shared().keyWindow(); });
    return hook;
}

void XQJSErrorView::showErrorMessage(const std::string& message, const std::string& title)
{
    // The old overlay has to leave the window before its pointer is overwritten, or two could be
    // stacked.
    if (auto previous = onScreen())
        previous->removeFromSuperview();
    // Stored before show(), so currentErrorView() returns the new overlay even when there is no
    // window to put it on.
    onScreen() = initWithTitle(title, message);
    onScreen()->show();
}

std::string XQJSErrorView::scriptErrorMessage(
    const std::string& message, const std::string& url, int64_t line)
{
    // An address that does not parse is reported as it came.
    std::string where = url;
    if (auto reference = XQURLReference::parse(url)) {
        auto host = reference->host();
        bool local = reference->isFileURL()
            || (host && (*host == "localhost" || *host == "127.0.0.1" || *host == "::1"));
        std::string path = reference->path();
        if (local && !path.empty())
            where = path.substr(path.find_last_of('/') + 1);
    }
    return message + " at " + where + " : " + std::to_string(line);
}

std::shared_ptr<XQJSErrorView> XQJSErrorView::currentErrorView()
{
    return onScreen();
}

// The view must be owned by a shared_ptr before show(), which uses shared() and sharedAs().
std::shared_ptr<XQJSErrorView> XQJSErrorView::initWithTitle(
    const std::string& title, const std::string& message)
{
    return std::make_shared<XQJSErrorView>(title, message);
}

XQJSErrorView::XQJSErrorView(std::string title, std::string message)
    : m_title(std::move(title))
    , m_message(std::move(message))
{
}

XQJSErrorView::~XQJSErrorView() = default;

void XQJSErrorView::show()
{
    // Lets show() be called again: the view moves to the window that is key now, or stays off
    // screen when there is none.
    removeFromSuperview();
    auto window = keyWindow()();
    if (!window)
        return;
    setFrame(window->bounds());
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setBackgroundColor(ui::Color(0, 0, 0, 0.2));
    window->addSubview(shared());

    auto& application = ui::Application::shared();
    double header = application.statusBarFrame().size.height;
    // With the status bar hidden, the top inset sets the header height instead. Fractions are cut
    // off below, so 47.5 becomes 47.
    if (application.isStatusBarHidden())
        header = safeAreaInsets().top;
    buildPanel(bounds().size.width, std::trunc(header));
}

// Runs at each show(). The title and message are copied into the labels here, so a later
// setTitle() or setMessage() is seen only after another show().
void XQJSErrorView::buildPanel(double width, double headerHeight)
{
    // Removing the two containers takes the labels, text view and button of an earlier show() with
    // them.
    if (m_headerView)
        m_headerView->removeFromSuperview();
    if (m_contentView)
        m_contentView->removeFromSuperview();

    m_headerView = ui::View::create({ 0, 0, width, headerHeight });
    m_headerView->setBackgroundColor(panelColor);
    m_headerView->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(m_headerView);

    m_contentView = ui::View::create({ 0, headerHeight, width, panelHeight });
    m_contentView->setBackgroundColor(panelColor);
    m_contentView->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(m_contentView);

    m_titleLabel = ui::Label::create({ 0, 0, width, rowHeight });
    m_titleLabel->setBackgroundColor(ui::Color::clear());
    m_titleLabel->setTextColor(ui::Color::black());
    m_titleLabel->setTextAlignment(ui::TextAlignment::center);
    m_titleLabel->setFont(ui::Font::boldSystemFont(18));
    m_titleLabel->setText(m_title);
    m_titleLabel->setAutoresizingMask(ui::FlexibleWidth);
    m_contentView->addSubview(m_titleLabel);

    // A read-only text view: the label inside a scroll view, so that a long text scrolls.
    m_messageView = ui::ScrollView::create({ 0, rowHeight, width, panelHeight - 2 * rowHeight });
    m_messageView->setBackgroundColor(ui::Color::white());
    m_messageView->setAutoresizingMask(ui::FlexibleWidth);
    m_messageLabel = ui::Label::create();
    // Zero means no limit on lines, so the text wraps as far as it needs.
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setFont(ui::Font::boldSystemFont(16));
    m_messageLabel->setTextColor(ui::Color(1, 0, 0));
    m_messageLabel->setText(m_message);
    m_messageView->addSubview(m_messageLabel);
    m_contentView->addSubview(m_messageView);
    // Measuring needs the text and font set and the scroll view at its width, so it comes last.
    fitMessage();

    m_closeButton
        = ui::Button::create(ui::ButtonType::Custom, { 0, panelHeight - rowHeight, width, rowHeight });
    m_closeButton->setBackgroundColor(ui::Color::clear());
    m_closeButton->setTitle(engineLocalizedString("关闭"));
    m_closeButton->setTitleColor(blue);
    m_closeButton->setTitleColor(ui::Color(0, 0, 1, 0.7), ui::ControlStateHighlighted);
    m_closeButton->setAutoresizingMask(ui::FlexibleWidth);
    // The button belongs to this view, so a strong capture in its handler would form a cycle and
    // keep the overlay alive.
    std::weak_ptr<XQJSErrorView> weakSelf = sharedAs<XQJSErrorView>();
    m_closeButton->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->close();
        },
        ui::ControlEventTouchUpInside);
    m_contentView->addSubview(m_closeButton);
}

void XQJSErrorView::fitMessage()
{
    if (!m_messageView || !m_messageLabel)
        return;
    double width = m_messageView->bounds().size.width;
    // Only the measured height is used. The content is as wide as the view, so scrolling is
    // vertical: a text 400 high in the 180 high view scrolls by 220.
    ui::Size text = m_messageLabel->sizeThatFits({ width, 0 });
    m_messageLabel->setFrame({ 0, 0, width, text.height });
    m_messageView->setContentSize({ width, text.height });
}

void XQJSErrorView::close()
{
    removeFromSuperview();
}

void XQJSErrorView::safeAreaInsetsDidChange()
{
    // Insets can change before buildPanel has run, for instance while show() adds the view to the
    // window.
    if (!m_headerView || !m_contentView)
        return;
    // From here on the header follows the inset, even if show() took its height from the status
    // bar.
    double top = std::trunc(safeAreaInsets().top);
    m_headerView->setFrame({ 0, 0, m_headerView->frame().size.width, top });
    ui::Rect panel = m_contentView->frame();
    m_contentView->setFrame({ 0, top, panel.size.width, panel.size.height });
}

void XQJSErrorView::layoutSubviews()
{
    // The base class lays out first, so the widths compared next are current. fitMessage makes
    // them equal, so later passes measure again only after another width change.
    ui::View::layoutSubviews();
    // The text wraps in the width the panel has now.
    if (m_messageLabel && m_messageLabel->frame().size.width != m_messageView->bounds().size.width)
        fitMessage();
}
