// The interface methods of kiv from real pages of a started engine that ships its message tables:
// the texts the engine writes on its dialogs and HUD in the user's language, and where sheets and
// global toasts go while a prompt is up.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQToast.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace kivtest {
namespace {

    // The engine bundle as the application ships it: the build's scripts and the source tree's
    // resources (message tables, images).
    void shipEngineResources(const xqtest::SandboxScope& scope)
    {
        namespace fs = std::filesystem;
        fs::path bundle = fs::path(scope.bundlePath()) / "Engine.bundle";
        std::error_code error;
        // With a plain remove, a link standing in for the bundle loses just the link and not the
        // folder it points to. The error code overload keeps a missing or non-empty entry from
        // throwing, and create_directories accepts a folder that is already there.
        fs::remove(bundle, error);
        fs::create_directories(bundle);
        // Order decides who wins: the build's entries are linked first, so a source tree entry of
        // the same name is skipped by the exists check below.
        for (const fs::path& source : { fs::path(XQ_BINARY_DIR) / "Engine.bundle",
                 fs::path(XQ_SOURCE_DIR) / "resources" / "Engine.bundle" }) {
            for (const auto& entry : fs::directory_iterator(source)) {
                fs::path target = bundle / entry.path().filename();
                if (!fs::exists(target))
                    fs::create_symlink(entry.path(), target, error);
            }
        }
        // Reset last, once the links are in place, so that what the engine looks up afterwards
        // comes from the filled bundle.
        XQEngineResource::resetForTesting();
    }

    class KIVInterfacePageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            // A skip raised in the base SetUp ends just that function, so this one has to ask
            // IsSkipped itself before it goes on.
            KIVPageTest::SetUp();
            if (IsSkipped())
                return;
            // Pinning the language makes the expected English texts independent of the machine's
            // own locale. TearDown hands back an empty list, so that the choice does not leak into
            // later tests.
            base::Locale::setPreferredLanguages({ "en-US" });
        }
        void TearDown() override
        {
            base::Locale::setPreferredLanguages({});
            KIVPageTest::TearDown();
        }
        // Starts the page, ships the message tables and installs the helper that callKiv relies
        // on. The result is null when the start fails, so each test asserts it before use.
        std::shared_ptr<XQWebView> startPage()
        {
            auto page = startWithBridge();
            if (!page)
                return nullptr;
            shipEngineResources(m_scope);
            EXPECT_TRUE(installCallHelper(*page));
            return page;
        }
        // Walks from the page's module table to the operation that owns the HUD. A module that is
        // absent or of another type gives null, as a dynamic cast of a null pointer is null again.
        std::shared_ptr<XQKIVUIComponentOperation> operationOf(XQWebView& page)
        {
            auto kiv = std::dynamic_pointer_cast<XQKIV>(page.modules().instance("XQKIV"));
            return kiv ? std::dynamic_pointer_cast<XQKIVUIComponentOperation>(kiv->uiComponentOperation())
                       : nullptr;
        }
        // Polls until the top alert exists and has loaded its view, then asks for it once more.
        // After a timeout the result can be null, which is why callers assert it before touching
        // the alert.
        std::shared_ptr<XQAlertController> waitForAlert()
        {
            EXPECT_TRUE(xqtest::waitFor([] {
                auto alert = XQAlertController::topAlert();
                return alert && alert->isViewLoaded();
            }));
            return XQAlertController::topAlert();
        }
        // Titles come back in the order of the alert's actions, so a position in this list is the
        // index that the tests hand to triggerAction.
        static std::vector<std::string> titles(const ui::AlertController& alert)
        {
            std::vector<std::string> result;
            for (const auto& action : alert.actions())
                result.push_back(action->title());
            return result;
        }
    };

    // The texts the engine puts on a page's dialogs and HUD when the page gives none.
    TEST_F(KIVInterfacePageTest, DefaultButtonsAndHUDTextsAreInTheUsersLanguage)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        callKiv(*page, "confirm", "confirm", { { "msg", "m" } });
        auto alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(titles(*alert), (std::vector<std::string> { "Cancel", "OK" }));
        // Actions count from 0 and the page's buttonIndex from 1: OK is action 1 here, and the
        // page is told 2.
        alert->triggerAction(size_t(1));
        m_clock.advance(2);
        base::Value answers = waitForAnswers(*page, 1);
        EXPECT_EQ(answers["confirm"][0]["ret"]["buttonIndex"], 2) << answers.dump();

        callKiv(*page, "alert", "alert", { { "msg", "m" } });
        alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(titles(*alert), std::vector<std::string> { "OK" });
        alert->triggerAction(size_t(0));
        m_clock.advance(2);
        // The count is cumulative over the page's life: the confirm above is the first answer and
        // this alert the second.
        waitForAnswers(*page, 2);

        // An empty object, not a missing one, so both the title and the subtitle fall back to the
        // engine's texts.
        runCalls(*page, "kiv.showProgress({})");
        auto operation = operationOf(*page);
        ASSERT_TRUE(operation);
        ASSERT_TRUE(operation->progress());
        EXPECT_EQ(operation->progress()->title(), "Loading");
        EXPECT_EQ(operation->progress()->subTitle(), "Please wait...");
        runCalls(*page, "kiv.hideProgress()");
    }

    // Looks from the last subview to the first, as later subviews lie in front. Direct children
    // are searched, not their descendants, and null means that none has the type.
    template <typename T> std::shared_ptr<T> frontmostIn(const ui::View& view)
    {
        for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
            if (auto found = std::dynamic_pointer_cast<T>(*it))
                return found;
        }
        return nullptr;
    }

    // A prompt makes its alert window key (and brings the keyboard up); a sheet and a global
    // toast asked for meanwhile still go to the application's window, not into the alert's.
    TEST_F(KIVInterfacePageTest, SheetsAndGlobalToastsAskedForDuringAPromptGoToTheApplicationWindow)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        // Taken before the prompt comes up, so that it can be compared with the window that is key
        // afterwards.
        auto mainWindow = m_delegate->window();
        ASSERT_TRUE(mainWindow);
        callKiv(*page, "prompt", "prompt", { { "msg", "name?" } });
        auto prompt = waitForAlert();
        ASSERT_TRUE(prompt);
        auto key = ui::Application::shared().keyWindow();
        ASSERT_TRUE(key);
        // Guards the test's premise: were the prompt in the main window, the checks on the two
        // windows below would contradict each other.
        ASSERT_NE(key, mainWindow);

        callKiv(*page, "sheet", "actionSheet", { { "buttons", { "A", "B" } } });
        callKiv(*page, "toast", "toast", { { "msg", "hello" }, { "global", true } });
        // The toast was asked for after the sheet, so waiting for the toast lets the sheet be
        // checked right away.
        ASSERT_TRUE(xqtest::waitFor([&] { return frontmostIn<XQToast>(*mainWindow) != nullptr; }));
        EXPECT_TRUE(frontmostIn<XQActionSheet>(*mainWindow));
        EXPECT_FALSE(frontmostIn<XQActionSheet>(*key));
        EXPECT_FALSE(frontmostIn<XQToast>(*key));
        // Closes the prompt so that its window does not stay up beyond this test.
        prompt->triggerAction(size_t(0));
        m_clock.advance(3);
    }

    // A page whose window is dark gets dark alerts, whatever the system's style: the alert box
    // of kiv.alert, of kiv.showModal and of the page's own alert(), rendered, is dark.
    TEST_F(KIVInterfacePageTest, AlertsTakeTheDarkStyleOfThePagesWindow)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        // Two statements in one script: the value compared is that of the last, so the style is
        // read back from the window and not merely set.
        EXPECT_EQ(evaluate(*page, "kiv.setInterfaceStyle({ style: 'dark', target: 'window' }); "
                                  "kiv.getInterfaceStyle({ target: 'window' })"),
            base::Value("dark"));
        struct Case {
            const char* name;
            const char* method;
            base::Value param;
        };
        // showModal travels through invokeKiv, which takes the real method's name as
        // kivMethodName. The empty method of the last case is not called; the loop branches on the
        // name "own" instead.
        const Case cases[] = { { "alert", "alert", { { "title", "T" }, { "msg", "m" } } },
            { "showModal", "invokeKiv",
                { { "kivMethodName", "showModal" }, { "title", "T" }, { "content", "m" },
                    { "showCancel", false } } },
            // The page's own dialog.
            { "own", "", base::Value::object() } };
        // A page's alert() holds its script until it is dismissed, so the script's value arrives
        // later. The slot is shared with the pending evaluation and stays empty until then.
        auto own = std::make_shared<std::optional<base::Value>>();
        // Counts kiv answers alone: 1 after alert, 2 after showModal. The page's own alert() is
        // tracked through the slot above.
        size_t answered = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (std::string(c.name) == "own")
                xqtest::evaluateLater(*page, "alert('own'); 1", own);
            else
                callKiv(*page, c.name, c.method, c.param);
            auto alert = waitForAlert();
            ASSERT_TRUE(alert);
            // Gives the alert a second on the test clock to finish appearing before pixels are
            // read.
            m_clock.advance(1);
            EXPECT_EQ(alert->view()->effectiveInterfaceStyle(), ui::InterfaceStyle::Dark);
            std::string png = std::string(XQ_BINARY_DIR) + "/interface-renders/dark-" + c.name + ".png";
            std::filesystem::create_directories(std::string(XQ_BINARY_DIR) + "/interface-renders");
            EXPECT_TRUE(ui::Renderer::writeScreenPNG(png, 2));
            // Rendered at scale 1, so that a point on the screen and a pixel of the image have the
            // same coordinates. The PNG above is at scale 2 and serves for looking at.
            auto image = ui::Renderer::renderScreen(1);
            ASSERT_TRUE(image);
            auto box = alert->contentView();
            ui::Rect frame = box->convertRectToView(box->bounds(), nullptr);
            // Samples 6 points in from the box's left edge at half its height, inside the box's
            // background. A dark grey stays below 80, while a light box would be far above it.
            auto pixel = image->pixel(static_cast<int>(frame.x() + 6), static_cast<int>(frame.midY()));
            EXPECT_LT(pixel.r, 80) << frame.x() << "," << frame.midY();
            EXPECT_LT(pixel.g, 80);
            // Dismissed before the next round, or waitForAlert could return this alert again.
            alert->triggerAction(size_t(0));
            m_clock.advance(2);
            if (std::string(c.name) == "own")
                EXPECT_TRUE(xqtest::waitFor([&] { return own->has_value(); }));
            else
                waitForAnswers(*page, ++answered);
        }
    }

    // Every text the engine's sources look up has its entry in each table the engine ships.
    TEST(EngineMessageTables, EveryLookedUpTextHasAnEntryInEachTable)
    {
        namespace fs = std::filesystem;
        // A set, because the same text may be looked up in several places.
        std::set<std::string> keys;
        // Group 1 is the literal between the quotes. A call that passes a variable does not match,
        // which is what the second pattern is for.
        const std::regex lookup(R"re(engineLocalizedString\("([^"]+)"\))re");
        // Texts handed to the look-up through a variable.
        const std::regex passed(R"re("((?:下拉|上拉|松开)可以(?:刷新|加载)\.\.\.)")re");
        for (const char* folder : { "XQEngine", "native", "modules" }) {
            for (const auto& entry : fs::recursive_directory_iterator(fs::path(XQ_SOURCE_DIR) / folder)) {
                if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
                    continue;
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                std::string source = text.str();
                // Both patterns have the text in group 1, so one loop serves them. The iterators
                // point into source, which therefore has to outlive them.
                for (const std::regex* pattern : { &lookup, &passed }) {
                    for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it)
                        keys.insert((*it)[1]);
                }
            }
        }
        // Without this floor a scan that found nothing would let the loops below pass with nothing
        // checked.
        ASSERT_GT(keys.size(), 30u);
        for (const char* language : { "en", "zh-Hans" }) {
            SCOPED_TRACE(language);
            auto text = base::FileUtils::readText(std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle/"
                + language + ".lproj/EngineLocalizable.json");
            ASSERT_TRUE(text);
            base::Value table = base::parseJSON(*text);
            ASSERT_TRUE(table.is_object());
            // The contains test comes first, so that a missing key is reported by name and not
            // indexed. EXPECT goes on after a failure and lists the other gaps too.
            for (const auto& key : keys)
                EXPECT_TRUE(table.contains(key) && table[key].is_string()) << key;
        }
    }

} // namespace
} // namespace kivtest
