#pragma once

#include "XQEngine/windows/KIVWindowContainer.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
}

// The page a tap on the launch advert opens: an ordinary window of the main widget named "ad".
// It keeps the application's status bar style while it shows (light content when the widget's
// "iOS7StatusBarAppearance" is false) and gives the earlier style back when it goes. It draws no
// back button of its own: it is left by the swipe-back gesture or the page's own navigation.
class XQAdViewController : public KIVWindowContainer {
public:
    static std::shared_ptr<XQAdViewController> windowContainerWithAttribute(const base::Value& attributes);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // A hook for remote pages; draws nothing.
    virtual void showBackBtn() { }
    void backBtnClicked();

    int64_t statusBarStyle() const { return m_statusBarStyle; }
    const std::string& address() const { return m_address; }

private:
    int64_t m_statusBarStyle = 0;
    std::string m_address;
    std::shared_ptr<ui::Button> m_backButton; // reserved; not created
};
