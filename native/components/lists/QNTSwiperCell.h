#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>

class QNTComponent;

// The collection-view cell of a swiper: shows one page's component in its content view. A static
// page's component is shown by one cell at a time: configuring another cell for it moves it there.
// Main thread.
class QNTSwiperCell : public ui::CollectionViewCell {
public:
    // Where the cell's component came from.
    enum class Source { None, StaticPage, Template, Script };

    const std::shared_ptr<QNTComponent>& component() const { return m_component; }
    // Takes the current component's view out of the content view (when it is still there) and
    // puts the new one's in.
    void setComponent(std::shared_ptr<QNTComponent> component, Source source);
    Source source() const { return m_source; }

    // The page the cell shows now.
    long page() const { return m_page; }
    void setPage(long page) { m_page = page; }

private:
    std::shared_ptr<QNTComponent> m_component;
    Source m_source = Source::None;
    long m_page = 0;
};
