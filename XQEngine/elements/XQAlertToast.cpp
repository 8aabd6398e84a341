/*
 * Shows a title and a message on a centred card that fades in over the application window and
 * fades out again. The constructor builds the views once; the setters only change texts and ask
 * for a new layout. layoutSubviews() then measures both labels and fits the card around them, so
 * the card follows its text while it is visible.
 */
#include "XQEngine/elements/XQAlertToast.h"

#include "XQEngine/elements/XQElementWindows.h"
#include "XQEngine/foundation/XQColor.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

constexpr double cardWidth = 260;
// The card's width less a margin on each side: 260 - 2 * 25.
constexpr double textWidth = 210;
constexpr double margin = 25;
constexpr double minimumCardHeight = 70;

std::shared_ptr<ui::Label> cardLabel(std::shared_ptr<ui::Font> font)
{
    auto label = ui::Label::create();
    label->setFont(std::move(font));
    label->setTextAlignment(ui::TextAlignment::center);
    label->setTextColor(XQColor::labelBlackColor());
    label->setNumberOfLines(0);
    return label;
}

} // namespace

XQAlertToast::XQAlertToast(const ui::Rect& frame)
    : ui::View(frame)
{
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setBackgroundColor(ui::Color(0, 0, 0, 0.12));
    auto card = ui::View::create();
    card->setBackgroundColor(XQColor::tabLayoutBackgroundColor());
    card->layer()->setCornerRadius(16);
    card->setClipsToBounds(true);
    auto title = cardLabel(ui::Font::boldSystemFont(17));
    auto message = cardLabel(ui::Font::systemFont(14));
    card->addSubview(title);
    card->addSubview(message);
    addSubview(card);
    // These members are weak: the view tree owns the card and its labels, so they must be added to
    // it before the local pointers go.
    m_containerView = card;
    m_titleLabel = title;
    m_messageLabel = message;
}

std::shared_ptr<XQAlertToast> XQAlertToast::create(const ui::Rect& frame)
{
    return std::make_shared<XQAlertToast>(frame);
}

XQAlertToast::~XQAlertToast() = default;

void XQAlertToast::setTitle(std::string title)
{
    m_title = std::move(title);
    if (auto label = titleLabel())
        label->setText(m_title);
    // The label heights depend on the text, so the card has to be measured again.
    setNeedsLayout();
}

void XQAlertToast::setMessage(std::string message)
{
    m_message = std::move(message);
    if (auto label = messageLabel())
        label->setText(m_message);
    setNeedsLayout();
}

void XQAlertToast::layoutSubviews()
{
    ui::View::layoutSubviews();
    auto card = containerView();
    auto title = titleLabel();
    auto message = messageLabel();
    if (!card || !title || !message)
        return;
    double titleHeight = title->sizeThatFits({ textWidth, 1000 }).height;
    title->setFrame(ui::Rect(margin, margin, textWidth, titleHeight));
    double messageHeight = message->sizeThatFits({ textWidth, 1000 }).height;
    // A title that measures 0 leaves no gap, and the message moves up to the margin.
    double messageTop = titleHeight == 0 ? margin : title->frame().maxY() + 5;
    message->setFrame(ui::Rect(margin, messageTop, textWidth, messageHeight));
    // A title 20 high and a message 17 high end at 67, giving a card of 92. The message alone
    // gives 67, which is raised to 70.
    double cardHeight = std::max(message->frame().maxY() + margin, minimumCardHeight);
    ui::Size size = bounds().size;
    card->setFrame(
        ui::Rect((size.width - cardWidth) / 2, (size.height - cardHeight) / 2, cardWidth, cardHeight));
}

void XQAlertToast::show()
{
    if (superview())
        return;
    auto window = XQElementWindows::applicationWindow()();
    if (!window)
        return;
    window->addSubview(shared());
    setFrame(window->bounds());
    // Starts transparent so that the animation has something to fade from.
    setAlpha(0);
    ui::View::animate(fadeDuration, [this] { setAlpha(1); });
}

void XQAlertToast::hide()
{
    // Held by the completion, so the toast lives until it has left its parent view.
    auto self = shared();
    ui::View::animate(
        fadeDuration, [this] { setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}
