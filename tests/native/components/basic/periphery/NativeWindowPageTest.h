#pragma once

#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <string>

class QNTComponent;
class QNTPageView;

namespace xqtest {

// A window ("root") of the window suites' widget whose page is a native page: `openNativePage`
// writes "page.qnt", whose start runs `build` with `body` (375 x 600) and `els` in scope and then
// completes the tree; the window loads it like any page. Every event of an element made with
// `watch(element, names)` lands in the page's `events` as [id, name, detail]. The engine bundle's
// native files of the build tree are in the test's bundle. Time is the manual clock's: `until`
// advances it a frame at a time while real events (WebKit's) come.
class NativeWindowPageTest : public windowtest::WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void openNativePage(const std::string& build);
    std::shared_ptr<QNTPageView> native() const;
    std::shared_ptr<QNTComponent> component(const std::string& id) const;
    // Runs a script in the native page; its value ("<undefined>" for none).
    base::Value eval(const std::string& script);
    std::string events() { return eval("JSON.stringify(events)").get<std::string>(); }
    void clearEvents() { eval("events = []"); }
    // Display frames on the manual clock, with the real main loop between them, until the
    // condition holds (for at most the suites' wait limit).
    bool until(const std::function<bool()>& condition);
    void frame();
    void writePage(const std::string& name, const std::string& text);

    std::shared_ptr<XQWebViewController> root;
};

} // namespace xqtest
