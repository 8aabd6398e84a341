#pragma once

#include "XQEngine/bridge/XQPageContext.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/Window.h"
#include "tests/native/core/page/NativePageFixture.h"
#include "tests/support/ViewControllerPageWindow.h"

#include <string>

namespace xqtest {

// A native page whose body holds what a test's script builds: `loadBody(build)` runs `build` with
// `body` (styled `bodyStyle`) and `els` (for the test's later scripts) in scope, then lays the tree
// out. Every event of an element made with `watch(element, names)` lands in the script's `events`
// as [id, name, detail].
class ComponentPageTest : public NativePageTest {
protected:
    std::shared_ptr<QNTComponent> component(const std::string& id)
    {
        return m_page->componentManager()->_componentForId(id);
    }
    void loadBody(const std::string& build, const std::string& bodyStyle = "width: 375px; height: 600px")
    {
        load("window.events = [];\n"
             "function watch(el, names) { names.forEach(function (name) {\n"
             "  el.addEventListener(name, function (e) { events.push([e.target.id, name, e.detail]); });\n"
             "}); return el; }\n"
             "page.onStart(function () {\n"
             "var body = document.createElement('body', { style: '"
            + bodyStyle + "' });\nwindow.els = { body: body };\n" + build
            + "\ndocument.contentLoaded();\n});");
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    }
    // The page (375 x 600) made anew in `window` over `host`, the window controller its components
    // present over (sheets, full screen), with the host's view filling the window.
    void showPageInWindow(const std::shared_ptr<ViewControllerPageWindow>& host,
        const std::shared_ptr<ui::Window>& window, const std::shared_ptr<XQWidget>& widget)
    {
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        m_page = QNTPageView::create(
            ui::Rect(0, 0, 375, 600), XQPageContext::initWithViewController(host, nullptr, widget));
        m_page->setDelegate(m_delegate);
        host->view()->setFrame(window->bounds());
        host->view()->addSubview(m_page->pageView());
    }
    std::string events() { return eval("JSON.stringify(events)").get<std::string>(); }
    void clearEvents() { eval("events = []"); }
};

} // namespace xqtest
