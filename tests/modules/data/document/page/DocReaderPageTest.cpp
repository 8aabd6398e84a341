// The document previewer from a real page: kiv.require under the shipped module list's name, a
// PDF previewed full screen, its dismissal raising "finish", inline previews, and a screenshot
// of the PDF preview.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/document/XQDocReader.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/modules/data/document/DocumentFiles.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class DocReaderPageTest : public moduletest::ModulePageFixture { };

TEST_F(DocReaderPageTest, APagePreviewsAPDFFullScreenAndInline)
{
    // Full-screen previews are presented over the key window's controllers.
    auto window = std::make_shared<ui::Window>();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
    ASSERT_TRUE(base::FileUtils::createDirectory(folder + "/docs"));
    ASSERT_TRUE(documenttest::writePDF(folder + "/docs/report.pdf"));

    evaluate(*page,
        "var doc = kiv.require('docReader'), out = { events: [], opens: [] };"
        "doc.addEventListener({}, function (ret) { out.events.push(ret); });"
        "doc.open({ path: 'fs://docs/report.pdf' }, function (ret, err) { out.opens.push([ret, err]); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.opens.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.opens[0][0])"), R"({"status":true})");

    auto module = std::dynamic_pointer_cast<XQDocReader>(page->modules().instance("XQDocReader"));
    ASSERT_TRUE(module && module->qlpreVC());
    auto previewer = module->qlpreVC();
    ASSERT_TRUE(
        base::RunLoop::main().runUntil([&] { return root->presentedViewController() == previewer; }, 30));
    EXPECT_TRUE(
        ui::Renderer::writePNG(*previewer->view(), std::string(XQ_BINARY_DIR) + "/document-preview.png"));

    // The user closes it (what its Done button does).
    previewer->done();
    ASSERT_TRUE(waitForScript(*page, "out.events.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.events[0])"), R"({"eventType":"finish"})");
    EXPECT_FALSE(module->qlpreVC());

    evaluate(*page,
        "out.inline = [];"
        "doc.openDocView({ path: 'fs://docs/report.pdf', rect: { x: 0, y: 64, w: 320, h: 400 } },"
        "  function (ret, err) { out.inline.push(['first', ret, err]); });"
        "doc.openDocView({ path: 'fs://docs/report.pdf' }, function (ret, err) {"
        "  out.inline.push(['second', ret, err]); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.inline.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.inline[0])"), R"(["second",{"status":false},{"code":-1}])");
    ASSERT_TRUE(module->qlpreVC());
    auto inlineView = module->qlpreVC()->view();
    EXPECT_EQ(inlineView->frame(), ui::Rect(0, 64, 320, 400));
    EXPECT_TRUE(inlineView->superview());
    EXPECT_TRUE(ui::Renderer::writePNG(*inlineView, std::string(XQ_BINARY_DIR) + "/document-inline.png"));

    evaluate(*page, "doc.closeDocView(); 0");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !module->qlpreVC(); }, 30));
    EXPECT_FALSE(inlineView->superview());
    EXPECT_EQ(evaluate(*page, "out.events.length"), 1) << "closing inline raises nothing";
}

} // namespace
