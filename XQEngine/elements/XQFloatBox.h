#pragma once

#include <memory>
#include <optional>

namespace base {
class Timer;
}
namespace ui {
class Button;
class Color;
class Image;
class PanGestureRecognizer;
} // namespace ui

class XQFloatBoxDelegate {
public:
    virtual ~XQFloatBoxDelegate() = default;
    virtual void didFloatBoxClicked() { }
};

// A small floating button above all pages in the application window: 50 x 50 points, first at
// the right edge at mid height, draggable inside the window and snapping back to the nearer side
// edge when released; it turns translucent (alpha 0.45) after translucenceTime seconds without a
// touch. A tap makes it opaque again and tells the delegate. Main thread only.
class XQFloatBox : public std::enable_shared_from_this<XQFloatBox> {
public:
    static constexpr double side = 50;
    static constexpr double translucentAlpha = 0.45;
    static constexpr double snapDuration = 0.2;

    XQFloatBox();
    static std::shared_ptr<XQFloatBox> init();
    ~XQFloatBox();
    // The shared box, made on first use and kept for the process.
    static const std::shared_ptr<XQFloatBox>& floatBox();

    void setBackgroundImage(std::shared_ptr<ui::Image> image);
    void setBackgroundColor(const ui::Color& color);
    // A colour gives a border of 0.5 points; null removes the border.
    void setBorderColor(const std::optional<ui::Color>& color);
    void setCornerRadius(double radius);

    void show();
    void hide();
    void translucence();
    void startTimer();
    void stopTimer();

    void floatBtnClicked();
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);

    std::shared_ptr<XQFloatBoxDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XQFloatBoxDelegate> delegate) { m_delegate = std::move(delegate); }
    double translucenceTime() const { return m_translucenceTime; }
    void setTranslucenceTime(double seconds) { m_translucenceTime = seconds; }
    const std::shared_ptr<base::Timer>& timer() const { return m_timer; }
    void setTimer(std::shared_ptr<base::Timer> timer) { m_timer = std::move(timer); }
    const std::shared_ptr<ui::Button>& floatBtn() const { return m_floatBtn; }

private:
    void wire();

    std::shared_ptr<ui::Button> m_floatBtn;
    std::weak_ptr<XQFloatBoxDelegate> m_delegate;
    double m_translucenceTime = 0;
    std::shared_ptr<base::Timer> m_timer;
};
