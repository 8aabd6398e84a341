#pragma once

#include "native/core/QNTComponentManager.h"
#include "tests/native/core/page/NativePageFixture.h"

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
    std::string events() { return eval("JSON.stringify(events)").get<std::string>(); }
    void clearEvents() { eval("events = []"); }
};

} // namespace xqtest
