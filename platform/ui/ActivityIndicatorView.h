#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace ui {

// Medium (20 points) and Large (37 points) follow the appearance; the older White, WhiteLarge and
// Gray styles have fixed colours.
enum class ActivityIndicatorStyle { Medium, Large, White, WhiteLarge, Gray };

// A spinner: twelve spokes whose brightness turns with the run loop's clock while animating.
// With hidesWhenStopped (the default) it is hidden whenever it is stopped, from the start.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium);
    ~ActivityIndicatorView() override;
    static std::shared_ptr<ActivityIndicatorView> create(
        ActivityIndicatorStyle style = ActivityIndicatorStyle::Medium)
    {
        return std::make_shared<ActivityIndicatorView>(style);
    }

    ActivityIndicatorStyle style() const { return m_style; }
    // Also takes the style's size.
    void setStyle(ActivityIndicatorStyle style);
    // The style's colour unless one is set.
    Color color() const;
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    static Size sizeForStyle(ActivityIndicatorStyle style);
    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override { return sizeForStyle(m_style); }
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    ActivityIndicatorStyle m_style;
    std::optional<Color> m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    double m_startTime = 0;
};

} // namespace ui
