/*
 * The HUD's box stays at alpha 0 until show fades it in, and that alpha is also the record of
 * whether it is showing. The text setters only store their value and ask for a layout;
 * layoutSubviews then copies the texts to the labels and picks one of four arrangements. Since
 * hide also takes the view out of its superview, it has to be added again before the next show.
 */
#include "XQEngine/elements/XQProgress.h"

#include "XQEngine/elements/XQProgressIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <cmath>

XQProgress::XQProgress(const ui::Rect& frame)
    : ui::View(frame)
    , m_centreView(ui::View::create())
    , m_indicatorView(XQProgressIndicatorView::create(ui::Rect(0, 0, 40, 40)))
    , m_titleLabel(overlayLabel(16))
    , m_subTitleLabel(overlayLabel(12))
{
    styleOverlay(*this, *m_centreView);
    m_centreView->setAlpha(0);
    m_centreView->addSubview(m_indicatorView);
    m_centreView->addSubview(m_titleLabel);
    m_centreView->addSubview(m_subTitleLabel);
    addSubview(m_centreView);
}

void XQProgress::styleOverlay(ui::View& overlay, ui::View& box)
{
    overlay.setBackgroundColor(ui::Color::clear());
    overlay.setAutoresizingMask(
        ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    box.setBackgroundColor(ui::Color(0, 0, 0, 0.8));
    box.layer()->setCornerRadius(10);
}

std::shared_ptr<ui::Label> XQProgress::overlayLabel(double fontSize)
{
    auto label = ui::Label::create();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::center);
    label->setFont(ui::Font::boldSystemFont(fontSize));
    return label;
}

std::shared_ptr<XQProgress> XQProgress::initWithView(const ui::View& view)
{
    return initWithFrame(view.bounds());
}

std::shared_ptr<XQProgress> XQProgress::initWithFrame(const ui::Rect& frame)
{
    return std::make_shared<XQProgress>(frame);
}

XQProgress::~XQProgress() = default;

void XQProgress::setTitle(std::string title)
{
    m_title = std::move(title);
    setNeedsLayout();
}

void XQProgress::setSubTitle(std::string subTitle)
{
    m_subTitle = std::move(subTitle);
    setNeedsLayout();
}

void XQProgress::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_titleLabel->setText(m_title);
    m_subTitleLabel->setText(m_subTitle);
    ui::Size size = bounds().size;
    ui::Size ring = m_indicatorView->bounds().size;
    m_centreView->setFrame(
        ui::Rect((size.width - boxSide) / 2, (size.height - boxSide) / 2, boxSide, boxSide));
    bool hasTitle = !m_title.empty();
    bool hasSubTitle = !m_subTitle.empty();
    m_titleLabel->setHidden(!hasTitle);
    m_subTitleLabel->setHidden(!hasSubTitle);
    // The ring is centred across the box: with 40 points in 140 it starts at x = 50 and covers 30
    // to 70 vertically. Both texts then sit at 75 to 95 and 100 to 116, while a single text starts
    // at 85.
    ui::Rect ringFrame((boxSide - ring.width) / 2, 30, ring.width, ring.height);
    if (hasTitle && hasSubTitle) {
        m_indicatorView->setFrame(ringFrame);
        m_titleLabel->setFrame(ui::Rect(0, 75, boxSide, 20));
        m_subTitleLabel->setFrame(ui::Rect(0, 100, boxSide, 16));
    } else if (hasTitle) {
        m_indicatorView->setFrame(ringFrame);
        m_titleLabel->setFrame(ui::Rect(0, 85, boxSide, 20));
    } else if (hasSubTitle) {
        m_indicatorView->setFrame(ringFrame);
        m_subTitleLabel->setFrame(ui::Rect(0, 85, boxSide, 20));
    } else {
        // Without texts this replaces the 140 point frame set above by a smaller box: a ring of 40
        // gives a side of 80 with 20 points around the ring.
        double side = std::trunc(ring.width + 40);
        m_centreView->setFrame(ui::Rect((size.width - side) / 2, (size.height - side) / 2, side, side));
        m_indicatorView->setFrame(
            ui::Rect((side - ring.width) / 2, (side - ring.height) / 2, ring.width, ring.height));
    }
}

bool XQProgress::isShowing() const
{
    return m_centreView->alpha() != 0;
}

void XQProgress::show()
{
    if (isShowing())
        return;
    m_indicatorView->startAnimating();
    bool zoom = m_animationType == 1;
    // The scale is set before the animation so that it is the starting point: the box grows from
    // half size while it fades in. Any type other than 1 only fades.
    if (zoom)
        m_centreView->setTransform(ui::AffineTransform::scale(0.5, 0.5));
    ui::View::animate(appearDuration, [this, zoom] {
        m_centreView->setAlpha(1);
        if (zoom)
            m_centreView->setTransform(ui::AffineTransform::identity());
    });
}

void XQProgress::hide()
{
    m_indicatorView->stopAnimating();
    // A fade-in may still be running, so its animations are removed first. The alpha then goes to
    // 0 at once, without which isShowing would stay true and the next show would return early.
    m_centreView->layer()->removeAllAnimations();
    ui::View::performWithoutAnimation([this] { m_centreView->setAlpha(0); });
    removeFromSuperview();
}
