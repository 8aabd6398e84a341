#pragma once

#include "platform/ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;
class View;

enum class BarButtonItemStyle { Plain, Done };

// A button of a navigation bar: a title or an image (or a view of the caller's), with an action
// run when it is tapped.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> create(
        std::string title, Action action = {}, BarButtonItemStyle style = BarButtonItemStyle::Plain);
    static std::shared_ptr<BarButtonItem> create(std::shared_ptr<Image> image, Action action = {});
    static std::shared_ptr<BarButtonItem> createWithCustomView(std::shared_ptr<View> view);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    // Fixed width in points; 0: as the content needs.
    double width() const { return m_width; }
    void setWidth(double width);
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // None: the bar's tint.
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }

    // What a tap does: runs the action when the item is enabled; answers whether it ran.
    bool trigger();

    // The bar showing the item listens here for changes of what it shows.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed() const;

    std::string m_title;
    std::shared_ptr<Image> m_image;
    std::shared_ptr<View> m_customView;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    double m_width = 0;
    int64_t m_tag = 0;
    bool m_enabled = true;
    std::optional<Color> m_tintColor;
    Action m_action;
    std::function<void()> m_changeHandler;
};

} // namespace ui
