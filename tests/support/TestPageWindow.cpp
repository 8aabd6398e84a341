/*
 * Gives a test's pages a window whose root view takes each added view, and brings a main page
 * through context, view and load until its script has run.
 */
#include "tests/support/TestPageWindow.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "platform/ui/View.h"
#include "tests/support/PageScripts.h"

#include <gtest/gtest.h>

namespace xqtest {

TestPageWindow::TestPageWindow(const ui::Rect& frame)
    : root(ui::View::create(frame))
{
}

bool TestPageWindow::addSubview(const std::shared_ptr<ui::View>& view, const base::Value&, bool)
{
    root->addSubview(view);
    return true;
}

std::shared_ptr<KIVWebView> TestPageWindow::openMainPage(
    const std::shared_ptr<XQWidget>& widget, const std::string& url)
{
    auto context = XQPageContext::initWithViewController(shared_from_this(), nullptr, widget);
    auto page = KIVWebView::initWithFrame(root->bounds(), { { "url", url } }, context, std::nullopt);
    page->setUrl(url);
    root->addSubview(page);
    // Set before the load, so that webView() already answers this page while it loads.
    mainPage = page;
    // EXPECT records a failure without stopping, so the page is returned even then.
    EXPECT_TRUE(loadPage(*page));
    EXPECT_TRUE(waitFor([&] { return page->didLoadScript(); }));
    return page;
}

} // namespace xqtest
