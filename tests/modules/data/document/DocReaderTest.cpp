// The document preview module called as the bridge calls it, from a recording page: what can be
// previewed, full-screen previews and their dismissal, inline previews, confined paths, and
// disposal closing what the module opened.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/document/XQDocReader.h"
#include "modules/data/document/XQPDFPagesView.h"
#include "modules/data/document/XQQLPreviewCon.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/modules/data/document/DocumentFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

using moduletest::call;

class DocReaderTest : public testing::Test {
protected:
    DocReaderTest()
    {
        // State left in the shared application by an earlier test has to go before this window
        // becomes key, since full-screen previews are presented over its root controller.
        ui::Application::shared().resetForTesting();
        m_window = std::make_shared<ui::Window>();
        m_root = ui::ViewController::create();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000028");
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_doc = moduletest::makeModule<XQDocReader>("XQDocReader", m_page);
        m_folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        base::FileUtils::createDirectory(m_folder);
        documenttest::writePDF(m_folder + "/report.pdf");
        documenttest::writePNG(m_folder + "/photo.png");
        base::FileUtils::writeAtomically(m_folder + "/notes.txt", "Buy milk.\nCall home.\n");
        // The length is given because the data starts with a zero byte: built from the bare
        // literal, the string would be empty.
        base::FileUtils::writeAtomically(
            m_folder + "/data.bin", std::string("\x00\x01\x02\xFE\xFF\x00\x17", 7));
    }
    ~DocReaderTest() override
    {
        // Previews are closed while the window and the clock still exist; the advance then lets
        // dismissals still under way end before the application is reset.
        if (m_doc)
            m_doc->dispose();
        m_clock.advance(2);
        ui::Application::shared().resetForTesting();
    }
    // The replies that arrived since `before` and that a page gets (the bridge drops those
    // without a callback id: an inline preview's result goes to the latest full-screen open's
    // callback, 0 before there was one).
    std::vector<moduletest::Reply> since(size_t before)
    {
        std::vector<moduletest::Reply> replies;
        // Replies are numbered from 1. With `before` at 2 and a count of 4, the loop takes replies
        // 3 and 4; with no new reply it does not run and the result is empty.
        for (size_t i = before + 1; i <= m_page->replyCount(); ++i) {
            auto reply = m_page->waitForReply(i);
            if (reply->cbId > 0)
                replies.push_back(*reply);
        }
        return replies;
    }
    std::vector<moduletest::Reply> open(base::Value param)
    {
        // The count is taken before the call so that a reply sent at once is included. Callback id
        // 5 marks full-screen opens in these tests, and advancing the clock lets the presentation
        // finish before the replies are gathered.
        size_t before = m_page->replyCount();
        param["cbId"] = 5;
        call(*m_doc, "open:", std::move(param));
        m_clock.advance(1);
        return since(before);
    }
    std::vector<moduletest::Reply> openDocView(base::Value param)
    {
        size_t before = m_page->replyCount();
        // Goes straight to the method with callback id 6, so a reply that carries 5 can be
        // recognised as sent to an earlier full-screen open. The clock is not advanced here.
        m_doc->jsmethod_openDocView(
            XQModuleMethodContext::initWithModule(m_doc, "openDocView", std::move(param), 6));
        return since(before);
    }
    void noArgs(void (XQDocReader::*method)(const std::shared_ptr<XQModuleMethodContext>&))
    {
        (m_doc.get()->*method)(XQModuleMethodContext::initWithModule(m_doc, "x", base::Value::object(), 0));
    }

    // Members are destroyed in reverse order, so the sandbox and the clock outlive the window, the
    // page and the module that use them. Keep these two first.
    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::ViewController> m_root;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQDocReader> m_doc;
    std::string m_folder;
};

TEST_F(DocReaderTest, ThePreviewerShowsPDFImagesAndTextDecidedFromTheType)
{
    struct Case {
        const char* file;
        XQDocumentKind kind;
    };
    // The last two rows fail for reasons other than content: missing.pdf has a known extension but
    // no file, and the empty name leaves the path of the folder itself.
    const Case cases[] = {
        { "report.pdf", XQDocumentKind::PDF },
        { "photo.png", XQDocumentKind::Image },
        { "notes.txt", XQDocumentKind::Text },
        { "data.bin", XQDocumentKind::None },
        { "missing.pdf", XQDocumentKind::None },
        { "", XQDocumentKind::None },
    };
    for (const Case& c : cases) {
        std::string path = m_folder + "/" + c.file;
        EXPECT_EQ(XQDocumentKinds::kindOfFile(path), c.kind) << c.file;
        EXPECT_EQ(XQQLPreviewCon::canPreviewItem(path), c.kind != XQDocumentKind::None) << c.file;
    }
    // A PDF whose name says otherwise is still a PDF.
    ASSERT_TRUE(base::FileUtils::copy(m_folder + "/report.pdf", m_folder + "/report.dat"));
    EXPECT_EQ(XQDocumentKinds::kindOfFile(m_folder + "/report.dat"), XQDocumentKind::PDF);
}

TEST_F(DocReaderTest, AFullScreenPreviewAnswersAndRaisesFinishWhenDismissed)
{
    ASSERT_TRUE(m_doc);
    // The listener has its own id, 9, so that the finish event can be told from replies to the
    // open, which carry 5.
    call(*m_doc, "addEventListener:", { { "cbId", 9 } });
    auto opened = open({ { "path", "fs://report.pdf" } });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].cbId, 5);
    EXPECT_EQ(opened[0].ret, (base::Value { { "status", true } }));
    // Not final, so callback 5 stays usable; a later inline preview can be answered through it.
    EXPECT_FALSE(opened[0].final);
    auto previewer = m_doc->qlpreVC();
    ASSERT_TRUE(previewer);
    EXPECT_EQ(m_root->presentedViewController(), previewer);
    EXPECT_EQ(previewer->kind(), XQDocumentKind::PDF);
    EXPECT_FALSE(previewer->shouldAutorotate());
    // This count rises with a PDF on show and is used below to detect one that stays open after
    // its previewer is gone.
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 1);

    // A second open while one is shown is ignored.
    EXPECT_TRUE(open({ { "path", "fs://photo.png" } }).empty());
    EXPECT_EQ(m_doc->qlpreVC(), previewer);

    size_t before = m_page->replyCount();
    // The dismissal needs clock time, so the event and the cleared controllers are checked after
    // the advance.
    previewer->done();
    m_clock.advance(1);
    auto finished = since(before);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].cbId, 9);
    EXPECT_EQ(finished[0].ret, (base::Value { { "eventType", "finish" } }));
    EXPECT_FALSE(finished[0].final);
    EXPECT_FALSE(m_doc->qlpreVC());
    EXPECT_FALSE(m_root->presentedViewController());
    // The test's own pointer still keeps the previewer, and with it the PDF, alive. Without this
    // reset the count could not fall to 0.
    previewer.reset();
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 0);

    // A type it cannot show is presented all the same, and answers code 2.
    auto unknown = open({ { "path", "fs://data.bin" }, { "autorotation", true } });
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].ret, (base::Value { { "status", false } }));
    EXPECT_EQ(unknown[0].err, (base::Value { { "code", 2 } }));
    // The failure reply does not mean nothing is shown: the previewer is up, and it took over the
    // autorotation flag.
    ASSERT_TRUE(m_doc->qlpreVC());
    EXPECT_TRUE(m_doc->qlpreVC()->shouldAutorotate());
}

TEST_F(DocReaderTest, PathsThatNameNoFileInTheSandboxAnswerCode1)
{
    // In order: a file that does not exist, a climb out of the sandbox, an absolute file URL, the
    // folder without a file name, a number instead of a string, and no path.
    for (base::Value path :
        { base::Value("fs://missing.pdf"), base::Value("fs://../../../../../../etc/hostname"),
            base::Value("file:///etc/passwd"), base::Value("fs://"), base::Value(12), base::Value() }) {
        base::Value param = base::Value::object();
        // For the null entry the key is left out altogether, which tests a missing parameter and
        // not a null one.
        if (!path.is_null())
            param["path"] = path;
        auto opened = open(param);
        ASSERT_EQ(opened.size(), 1u) << path;
        EXPECT_EQ(opened[0].ret, (base::Value { { "status", false } })) << path;
        EXPECT_EQ(opened[0].err, (base::Value { { "code", 1 } })) << path;
        EXPECT_FALSE(opened[0].final);
        EXPECT_FALSE(m_doc->qlpreVC()) << path;
        auto inline_ = openDocView(param);
        ASSERT_EQ(inline_.size(), 1u) << path;
        EXPECT_EQ(inline_[0].err, (base::Value { { "code", 1 } })) << path;
        EXPECT_FALSE(m_doc->qlpreVC()) << path;
    }
    // After all these refusals the same module can still open a valid file, so a failed open
    // leaves nothing behind that blocks the next.
    EXPECT_TRUE(open({ { "path", "fs://notes.txt" } }).size() == 1u);
    EXPECT_EQ(m_doc->qlpreVC()->kind(), XQDocumentKind::Text);
}

TEST_F(DocReaderTest, AnInlinePreviewSitsAtItsRectangleUntilClosed)
{
    // No full-screen open came before, so the success is addressed to callback 0 and since()
    // filters it out. The preview itself is the evidence that it opened.
    EXPECT_TRUE(openDocView(
        { { "path", "fs://photo.png" }, { "rect", { { "x", 0 }, { "y", 64 }, { "w", 320 }, { "h", 400 } } } })
                    .empty());
    auto previewer = m_doc->qlpreVC();
    ASSERT_TRUE(previewer);
    EXPECT_EQ(previewer->view()->frame(), ui::Rect(0, 64, 320, 400));
    EXPECT_EQ(previewer->kind(), XQDocumentKind::Image);

    // While a preview is up the two ways to open differ: a second inline open is refused with code
    // -1, whereas a full-screen open gets no reply.
    auto again = openDocView({ { "path", "fs://report.pdf" } });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].ret, (base::Value { { "status", false } }));
    EXPECT_EQ(again[0].err, (base::Value { { "code", -1 } }));
    EXPECT_FALSE(again[0].final);
    EXPECT_TRUE(open({ { "path", "fs://report.pdf" } }).empty()) << "a full-screen open is ignored";

    noArgs(&XQDocReader::jsmethod_hideDocView);
    EXPECT_TRUE(previewer->view()->isHidden());
    noArgs(&XQDocReader::jsmethod_showDocView);
    EXPECT_FALSE(previewer->view()->isHidden());
    noArgs(&XQDocReader::jsmethod_closeDocView);
    EXPECT_FALSE(m_doc->qlpreVC());
    EXPECT_TRUE(openDocView({ { "path", "fs://report.pdf" } }).empty()) << "open again after closing";
    EXPECT_TRUE(m_doc->qlpreVC());
}

TEST_F(DocReaderTest, DisposingClosesWhatTheModuleOpened)
{
    ASSERT_EQ(open({ { "path", "fs://report.pdf" } }).size(), 1u);
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 1);
    // A weak pointer, because a strong one would keep the previewer alive and hide a reference
    // left in the module or in the controllers.
    std::weak_ptr<XQQLPreviewCon> fullScreen = m_doc->qlpreVC();
    m_doc->dispose();
    m_clock.advance(1);
    EXPECT_FALSE(m_root->presentedViewController());
    EXPECT_FALSE(m_doc->qlpreVC());
    EXPECT_TRUE(fullScreen.expired());
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 0);

    auto host = ui::View::create(ui::Rect(0, 0, 375, 667));
    m_window->addSubview(host);
    // The module works again after dispose(), and it still remembers callback 5 from the
    // full-screen open at the start of this test.
    auto inlineOpened = openDocView({ { "path", "fs://report.pdf" } });
    ASSERT_EQ(inlineOpened.size(), 1u);
    EXPECT_EQ(inlineOpened[0].cbId, 5) << "the result goes to the latest full-screen open's callback";
    EXPECT_EQ(inlineOpened[0].ret, (base::Value { { "status", true } }));
    auto previewer = m_doc->qlpreVC();
    ASSERT_TRUE(previewer);
    // The test puts the view into a host itself, so that the missing superview after dispose()
    // shows that the module took it out.
    host->addSubview(previewer->view());
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 1);
    m_doc->dispose();
    EXPECT_FALSE(previewer->view()->superview());
    previewer.reset();
    EXPECT_EQ(XQPDFPagesView::openDocumentCount(), 0);
}

} // namespace
