#pragma once

#include "XQEngine/app/XQAD.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class Timer;
}
namespace ui {
class Button;
class Image;
class ImageView;
class TapGestureRecognizer;
}

// The launch window's root controller: builds the launch picture (the bundle's launch storyboard,
// a launch image chosen by screen size, or a stored launch advert over them) and runs the
// advert's skip countdown. While an advert shows the launch window may not be removed; the advert
// ends by its countdown, its skip button or a tap, and then asks for the removal itself.
//
// Bundle resources it reads: the information key "UILaunchStoryboardName" naming a resource of the
// type "storyboardc", and the launch images "LaunchImage-....png" of the table in the .cpp. On
// this platform a compiled storyboard is a JSON object describing the launch view:
//   {"backgroundColor": CSS colour, "image": bundle-relative image path,
//    "contentMode": "center" | "scaleAspectFit" | "scaleAspectFill" | "scaleToFill"}
// (each key optional; the image is centred by default). Main thread only.
class XQLaunchViewController : public ui::ViewController {
public:
    XQLaunchViewController();
    ~XQLaunchViewController() override;
    static std::shared_ptr<XQLaunchViewController> create()
    {
        return std::make_shared<XQLaunchViewController>();
    }

    void loadView() override;
    // Clears the view's background and builds the launch view.
    void viewDidLoad() override;

    // The main bundle's resource of that name and the type "png"; none when absent or unreadable.
    static std::shared_ptr<ui::Image> imageNamed(const std::string& name);
    // The bundle image names for a screen mode in pixels, an orientation and the idiom, as the
    // launch screen chooses them: the first that loads is the picture.
    static std::vector<std::string> launchImageNames(
        int pixelWidth, int pixelHeight, bool portrait, bool pad, double scale);

    // Stops the countdown, allows the removal and asks for the launch window's removal without a
    // transition.
    void removeLaunchView();
    void handleSkipTimer();
    void skipBtnClicked();
    void handleTapGesture();
    void handleAdTapped();
    // Keeps the skip button below the top safe-area inset.
    void viewSafeAreaInsetsDidChange();

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

    const std::shared_ptr<ui::ImageView>& ivLaunch() const { return m_ivLaunch; }
    const std::shared_ptr<ui::Button>& skipButton() const { return m_skipButton; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return m_tapGesture; }
    int32_t skipInterval() const { return m_skipInterval; }
    bool canRemove() const { return m_canRemove; }
    const std::optional<XQAD>& currentAd() const { return m_currentAd; }
    void setCurrentAd(std::optional<XQAD> ad) { m_currentAd = std::move(ad); }
    const std::shared_ptr<base::Timer>& skipTimer() const { return m_skipTimer; }
    void setSkipTimer(std::shared_ptr<base::Timer> timer) { m_skipTimer = std::move(timer); }
    // Whether a launch storyboard was loaded under the picture.
    bool loadedStoryboard() const { return m_loadedStoryboard; }

private:
    void initLaunchView();
    bool addStoryboardView();
    std::shared_ptr<ui::Image> advertImage();
    void addSkipButton();
    void updateSkipTitle();
    void stopSkipTimer();

    std::shared_ptr<ui::ImageView> m_ivLaunch;
    std::shared_ptr<ui::Button> m_skipButton;
    std::shared_ptr<ui::TapGestureRecognizer> m_tapGesture;
    std::shared_ptr<ui::ViewController> m_storyboardController;
    int32_t m_skipInterval = 0;
    bool m_canRemove = true;
    bool m_loadedStoryboard = false;
    std::optional<XQAD> m_currentAd;
    std::shared_ptr<base::Timer> m_skipTimer;
};
