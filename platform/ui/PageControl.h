#pragma once

#include "platform/ui/Control.h"

#include <optional>

namespace ui {

// A row of dots, one per page, the current one brighter. A tap right of the centre goes to the
// next page, left of it to the previous one, and sends ValueChanged when the page changed. With
// hidesForSinglePage it shows nothing (and takes no taps) for one page or none.
class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});
    ~PageControl() override;
    static std::shared_ptr<PageControl> create(const Rect& frame = {})
    {
        return std::make_shared<PageControl>(frame);
    }

    int numberOfPages() const { return m_numberOfPages; }
    // Keeps the current page within the pages.
    void setNumberOfPages(int pages);
    int currentPage() const { return m_currentPage; }
    // Clamped to the pages; sends nothing.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    bool showsIndicators() const { return !(m_hidesForSinglePage && m_numberOfPages <= 1); }

    std::optional<Color> pageIndicatorTintColor() const { return m_indicatorTint; }
    void setPageIndicatorTintColor(std::optional<Color> color);
    std::optional<Color> currentPageIndicatorTintColor() const { return m_currentIndicatorTint; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> color);

    static constexpr double dotSize = 7;
    static constexpr double dotSpacing = 9;
    static constexpr double height = 37;
    Size sizeForNumberOfPages(int pages) const;
    // The dot of `page`, in the control's coordinates.
    Rect indicatorRect(int page) const;

    Size sizeThatFits(const Size&) const override { return sizeForNumberOfPages(m_numberOfPages); }
    Size intrinsicContentSize() const override { return sizeForNumberOfPages(m_numberOfPages); }
    void draw(cairo_t* cr, const Rect& rect) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;

private:
    int m_numberOfPages = 0;
    int m_currentPage = 0;
    bool m_hidesForSinglePage = false;
    std::optional<Color> m_indicatorTint;
    std::optional<Color> m_currentIndicatorTint;
};

} // namespace ui
