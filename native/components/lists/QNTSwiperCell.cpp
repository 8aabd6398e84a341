/*
 * Shows one component per cell, either by holding its view or by drawing a picture of it. Both
 * setters first clear what was shown, then record the component with its source, so a null
 * component leaves the cell empty with source None.
 */
#include "native/components/lists/QNTSwiperCell.h"

#include "native/core/QNTComponent.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace {

// Draws what another view shows, as it is at each frame; it takes no touches.
class SwiperPagePicture : public ui::View {
public:
    // The source is held weakly: once that view is gone, only the plain background is drawn.
    explicit SwiperPagePicture(std::weak_ptr<ui::View> source)
        : m_source(std::move(source))
    {
        setUserInteractionEnabled(false);
    }
    void draw(cairo_t* cr, const ui::Rect& rect) override
    {
        ui::View::draw(cr, rect);
        if (auto source = m_source.lock())
            ui::Renderer::draw(cr, *source);
    }

private:
    std::weak_ptr<ui::View> m_source;
};

} // namespace

// The view may have moved to another cell since, so it is removed only while this content view is
// still its parent.
void QNTSwiperCell::removeShown()
{
    if (m_mirror) {
        m_mirror->removeFromSuperview();
        m_mirror = nullptr;
    }
    if (m_component && m_component->isViewLoaded()) {
        const auto& shown = m_component->view();
        if (shown->superview() == contentView())
            shown->removeFromSuperview();
    }
}

void QNTSwiperCell::setComponent(std::shared_ptr<QNTComponent> component, Source source)
{
    // Must run before m_component changes, since it looks up the old view through it.
    removeShown();
    m_component = std::move(component);
    m_source = m_component ? source : Source::None;
    if (m_component)
        contentView()->addSubview(m_component->view());
}

void QNTSwiperCell::setMirroredComponent(std::shared_ptr<QNTComponent> component)
{
    removeShown();
    m_component = std::move(component);
    m_source = m_component ? Source::StaticPage : Source::None;
    if (!m_component)
        return;
    m_mirror = std::make_shared<SwiperPagePicture>(m_component->view());
    m_mirror->setFrame(contentView()->bounds());
    contentView()->addSubview(m_mirror);
}

bool QNTSwiperCell::holdsComponentView() const
{
    return m_component && m_component->isViewLoaded() && m_component->view()->superview() == contentView();
}

void QNTSwiperCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    // The picture has no layout of its own and follows the content view's size here.
    if (m_mirror)
        m_mirror->setFrame(contentView()->bounds());
}
