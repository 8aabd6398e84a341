#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class CaptionView;

// The bar of a text-selection menu as a phone shows it over the selected text: the entries side
// by side on a dark rounded bar, a thin line between two entries. A tap that begins and ends on
// one entry chooses it. The bar sizes itself to its titles (sizeToFit); narrower than that, the
// entries share the width in proportion and their titles end with an ellipsis.
class SelectionMenuView : public View {
public:
    static constexpr double barHeight = 36;
    static constexpr double titlePadding = 12; // on each side of a title
    static constexpr double fontSize = 14;
    static constexpr double cornerRadius = 8;
    // Between the bar and the text it belongs to, and between the bar and the area's sides.
    static constexpr double gap = 8;

    using ChooseHandler = std::function<void(size_t index)>;

    explicit SelectionMenuView(std::vector<std::string> titles = {});
    static std::shared_ptr<SelectionMenuView> create(std::vector<std::string> titles = {})
    {
        return std::make_shared<SelectionMenuView>(std::move(titles));
    }

    const std::vector<std::string>& titles() const { return m_titles; }
    // Replaces the entries and resizes the bar to fit them.
    void setTitles(std::vector<std::string> titles);
    // Called with the chosen entry's index.
    void setChooseHandler(ChooseHandler handler) { m_chooseHandler = std::move(handler); }

    // The entry at a point of the view, or none (outside the bar, or no entries).
    std::optional<size_t> itemIndexAt(const Point& point) const;
    // Entry `index` in the view's coordinates (empty past the last entry).
    Rect itemRect(size_t index) const;
    // The entry the finger is on now, drawn lighter.
    std::optional<size_t> highlightedIndex() const { return m_pressed; }

    // Where a bar of `size` goes for text at `target`, inside `area` (one coordinate space for
    // all three): centred above the target, below it when there is no room above, moved sideways
    // and narrowed to keep `gap` from the area's sides.
    static Rect placement(const Size& size, const Rect& target, const Rect& area);

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

private:
    // Natural widths of the entries (title plus padding).
    std::vector<double> naturalWidths() const;
    // The entries' left edges and widths at the current width.
    std::vector<std::pair<double, double>> columns() const;
    std::optional<size_t> indexOfTouch(const TouchSet& touches) const;
    void setPressed(std::optional<size_t> index);

    std::vector<std::string> m_titles;
    std::vector<std::shared_ptr<CaptionView>> m_captions;
    ChooseHandler m_chooseHandler;
    std::optional<size_t> m_pressed;
};

} // namespace ui
