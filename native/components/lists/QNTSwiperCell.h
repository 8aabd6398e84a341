#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>

class QNTComponent;

// The collection-view cell of a swiper: shows one page's component in its content view. A static
// page's component view is in one cell at a time: configuring another cell for it moves it there,
// unless another cell in view shows that page already (a page that is both neighbours of a loop of
// two, a neighbour peeking in at a margin); then this cell shows a live picture of the page drawn
// from that view. Main thread.
class QNTSwiperCell : public ui::CollectionViewCell {
public:
    // Where the cell's component came from.
    enum class Source { None, StaticPage, Template, Script };

    const std::shared_ptr<QNTComponent>& component() const { return m_component; }
    // Takes the current component's view out of the content view (when it is still there) and
    // puts the new one's in.
    void setComponent(std::shared_ptr<QNTComponent> component, Source source);
    // The same component as a static page, shown as a picture of its view where that view is now.
    void setMirroredComponent(std::shared_ptr<QNTComponent> component);
    // Whether the component's own view is in this cell (not a picture of it).
    bool holdsComponentView() const;
    Source source() const { return m_source; }

    // The page the cell shows now.
    long page() const { return m_page; }
    void setPage(long page) { m_page = page; }

    // ui::View.
    void layoutSubviews() override;

private:
    void removeShown();

    std::shared_ptr<QNTComponent> m_component;
    std::shared_ptr<ui::View> m_mirror;
    Source m_source = Source::None;
    long m_page = 0;
};
