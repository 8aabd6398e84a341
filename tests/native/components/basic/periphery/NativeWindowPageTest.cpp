/*
 * A test fixture that shows one script-built native page in a real window and gives tests a way
 * into it. Setup fills the sandbox and resets the shared managers, `openNativePage` writes and
 * loads the page, and the lookups then go from `root` through its web view to the native page
 * view. `eval` and `component` need that page, so they come after `openNativePage`. Time moves
 * only as `until` and `frame` step the clock.
 */
#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/FileUtils.h"
#include "platform/js/Context.h"
#include "tests/support/PageScripts.h"
#include "tests/support/Waiting.h"

namespace xqtest {

void NativeWindowPageTest::SetUp()
{
    WindowTest::SetUp();
    // A skip raised in the base setup returns only from that function, so this one has to stop by
    // itself.
    if (IsSkipped())
        return;
    // The engine bundle of the build tree (the native page framework and the web pages' half of
    // the bridge) and the bridge module.
    ASSERT_TRUE(installEngineScripts(sandbox));
    ASSERT_TRUE(base::FileUtils::writeAtomically(
        sandbox.bundlePath() + "/module.json", R"([{"name": "kiv", "class": "XQKIV"}])"));
    XQModuleManager::resetSharedManagerForTesting();
    QNTFileManager::defaultManager()->resetForTesting();
}

void NativeWindowPageTest::TearDown()
{
    // The fixture's hold on the window goes first, before the base teardown and before the shared
    // managers are reset.
    root.reset();
    WindowTest::TearDown();
    QNTDisplayLinkManager::sharedManager().resetForTesting();
    QNTFileManager::defaultManager()->resetForTesting();
    XQModuleManager::resetSharedManagerForTesting();
    XQEngineResource::resetForTesting();
}

void NativeWindowPageTest::writePage(const std::string& name, const std::string& text)
{
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file(name), text));
}

void NativeWindowPageTest::openNativePage(const std::string& build)
{
    // `build` is pasted into the start callback, so its own `var`s end there. What a later `eval`
    // needs must hang on a global such as `els` or `events`.
    writePage("page.qnt",
        "window.events = [];\n"
        "function watch(el, names) { names.forEach(function (name) {\n"
        "  el.addEventListener(name, function (e) { events.push([e.target.id, name, e.detail]); });\n"
        "}); return el; }\n"
        "page.onStart(function () {\n"
        "var body = document.createElement('body', { style: 'width: 375px; height: 600px' });\n"
        "window.els = { body: body };\n"
            + build + "\ndocument.contentLoaded();\n});\n");
    root = makeWindow("root", { { "name", "root" }, { "url", pageURL("page.qnt") } }, 0);
    root->startLoadWithCompletion([](bool, const auto&) {});
    showRoot(root);
    // Waiting for the root component's calculated frame, not just the load, lets tests read layout
    // rectangles at once. A failure here returns only from this method; the calling test goes on.
    ASSERT_TRUE(until([&] {
        auto page = native();
        return page && page->loadFinished() && page->componentManager()->rootComponent()
            && page->componentManager()->rootComponent()->frameDidCalculate();
    })) << "the native page loads in the window";
}

std::shared_ptr<QNTPageView> NativeWindowPageTest::native() const
{
    auto page = root ? root->webView() : nullptr;
    return page ? std::dynamic_pointer_cast<QNTPageView>(page->nativeView()) : nullptr;
}

// Dereferences `native()` unchecked, so a native page must already be showing.
std::shared_ptr<QNTComponent> NativeWindowPageTest::component(const std::string& id) const
{
    return native()->componentManager()->_componentForId(id);
}

base::Value NativeWindowPageTest::eval(const std::string& script)
{
    return native()->bridge().evaluateScript(script).toValue().value_or(base::Value("<undefined>"));
}

bool NativeWindowPageTest::until(const std::function<bool()>& condition)
{
    return pollUntil(
        [&] {
            // The clock steps before the check, so even a condition that already holds costs one
            // frame.
            clock.advance(1.0 / 60);
            return condition();
        },
        0.02);
}

void NativeWindowPageTest::frame()
{
    clock.advance(1.0 / 60);
}

} // namespace xqtest
