#pragma once

#include "tests/native/components/ComponentPageTest.h"

#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace xqtest {

// A component page for the list components: `inWindow()` shows it in a 375×600 key window
// (hidden again at the end), and `loadBody(build)` runs a display frame after building the body,
// so that the lists have laid out their rows.
class ListPageTest : public ComponentPageTest {
protected:
    ~ListPageTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
    }
    void inWindow()
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
    }
    void loadBody(const std::string& build)
    {
        ComponentPageTest::loadBody(build);
        frame();
    }

    std::shared_ptr<ui::Window> m_window;
};

} // namespace xqtest
