// The menu a real WebKit page keeps for selected text, drawn by the toolkit over the page (as the
// program's window and headless screenshots show it), chosen with the pointer or dismissed by a
// press elsewhere.

#include "platform/host/ContextMenuOverlay.h"
#include "platform/host/PointerTouches.h"
#include "platform/host/ScreenCapture.h"
#include "platform/host/WebInputForwarder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebViewScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* textPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;font-size:28px;font-family:sans-serif"><div style="height:300px"></div>
<p id="text" style="margin:0 20px">Hello menu world</p><input id="field" style="margin:40px 20px;height:40px">
</body></html>)";

class ContextMenuOverlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        host::ContextMenuOverlay::shared().resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        window = ui::Window::create();
        window->setBackgroundColor(ui::Color::white());
        window->makeKeyAndVisible();
        view = web::WebView::create(window->bounds());
        window->addSubview(view);
        // Keeps WebKit's entries and adds one of its own, as a page with its own items does.
        view->setContextMenuHandler([this](web::WebView&, web::ContextMenu& menu) {
            web::ContextMenuItem note;
            note.action = "note";
            note.title = "Note";
            note.perform = [this] { ++notes; };
            menu.items.push_back(note);
        });
        view->loadHTMLString(textPage, "http://menu.test/");
        ASSERT_TRUE(
            xqtest::waitFor([&] { return !view->isLoading() && view->url() == "http://menu.test/"; }));
    }
    void TearDown() override
    {
        host::ContextMenuOverlay::shared().resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        if (view)
            view->close();
        if (window)
            window->setHidden(true);
    }

    base::Value evaluate(const std::string& script) { return xqtest::evaluate(*view, script); }

    // Selects "menu" and right-clicks its middle (view coordinates); that point, or none when the
    // page kept no menu.
    std::optional<ui::Point> rightClickSelectedWord()
    {
        base::Value middle = evaluate(xqtest::selectTextScript);
        if (!middle.is_array() || middle.size() != 2)
            return std::nullopt;
        ui::Point point { middle[0].get<double>(), middle[1].get<double>() };
        view->requestContextMenu(point);
        if (!xqtest::waitFor([&] { return view->shownContextMenu().has_value(); }))
            return std::nullopt;
        return point;
    }

    // The centre of the bar's entry titled `title` on the screen.
    static std::optional<ui::Point> entryCenter(const std::string& title)
    {
        auto bar = host::ContextMenuOverlay::shared().menuView();
        const auto& titles = bar->titles();
        for (size_t i = 0; i < titles.size(); ++i) {
            if (titles[i] == title) {
                ui::Rect frame = host::ContextMenuOverlay::shared().menuFrame();
                ui::Point center = bar->itemRect(i).center();
                return ui::Point { frame.x() + center.x, frame.y() + center.y };
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<web::WebView> view;
    int notes = 0;
};

TEST_F(ContextMenuOverlayTest, TheKeptMenuIsDrawnAboveTheSelectionAndAnEntryIsChosenWithThePointer)
{
    auto& overlay = host::ContextMenuOverlay::shared();
    overlay.update();
    EXPECT_FALSE(overlay.isShown());

    auto clicked = rightClickSelectedWord();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(view->shownContextMenu()->location);
    EXPECT_NEAR(view->shownContextMenu()->location->x, clicked->x, 1);
    EXPECT_NEAR(view->shownContextMenu()->location->y, clicked->y, 1);

    // A headless screenshot brings the bar in: the page's entries, above the clicked word.
    const std::string path = XQ_BINARY_DIR "/test-output/host/selection-menu.png";
    ASSERT_TRUE(host::ScreenCapture::writePNG(path, 2, 30));
    ASSERT_TRUE(overlay.isShown());
    EXPECT_EQ(overlay.menuOwner(), view);
    const auto& titles = overlay.menuView()->titles();
    ASSERT_EQ(titles.size(), view->shownContextMenu()->items.size());
    EXPECT_EQ(titles.back(), "Note");
    ui::Rect bar = overlay.menuFrame();
    ui::Point clickedOnScreen = view->convertPointToView(*clicked, nullptr);
    EXPECT_LE(bar.maxY(), clickedOnScreen.y);
    EXPECT_GT(bar.maxY(), clickedOnScreen.y - 40);
    EXPECT_TRUE(bar.minX() <= clickedOnScreen.x || bar.minX() == ui::SelectionMenuView::gap);
    EXPECT_EQ(host::PointerTouches::windowAt(bar.center())->windowLevel(), overlay.windowLevel);
    // The picture shows the dark bar where the overlay put it, over the white page.
    auto image = ui::Image::fromFile(path);
    ASSERT_TRUE(image);
    ui::Point barCorner { bar.x() + 3, bar.y() + bar.height() / 2 };
    EXPECT_LT(image->pixel(int(barCorner.x * 2), int(barCorner.y * 2)).r, 80);
    EXPECT_GT(image->pixel(int((bar.x() + 3) * 2), int((bar.maxY() + 30) * 2)).r, 200);

    // A click on "Note": the page's own entry runs, the menu closes and the bar goes.
    auto note = entryCenter("Note");
    ASSERT_TRUE(note);
    EXPECT_FALSE(host::WebInputForwarder::webViewAt(*note)); // the bar, not the page, takes it
    host::PointerTouches pointer;
    overlay.pointerPressed(*note);
    pointer.press(*note);
    pointer.release(*note);
    EXPECT_EQ(notes, 1);
    EXPECT_FALSE(view->shownContextMenu());
    EXPECT_FALSE(overlay.isShown());
}

TEST_F(ContextMenuOverlayTest, APressElsewhereDismissesAndAClosedPageTakesItsMenuAlong)
{
    auto& overlay = host::ContextMenuOverlay::shared();
    ASSERT_TRUE(rightClickSelectedWord());
    overlay.update();
    ASSERT_TRUE(overlay.isShown());
    // Pressing on the bar keeps it.
    overlay.pointerPressed(overlay.menuFrame().center());
    EXPECT_TRUE(overlay.isShown());
    overlay.pointerPressed({ 10, 600 });
    EXPECT_FALSE(overlay.isShown());
    EXPECT_FALSE(view->shownContextMenu());
    overlay.update();
    EXPECT_FALSE(overlay.isShown());
    EXPECT_EQ(notes, 0);

    ASSERT_TRUE(rightClickSelectedWord());
    overlay.update();
    ASSERT_TRUE(overlay.isShown());
    view->close();
    overlay.update();
    EXPECT_FALSE(overlay.isShown());
}

TEST_F(ContextMenuOverlayTest, AClickOnAFieldRaisesTheKeyboard)
{
    // The program's pointer on the page: the click reaches WebKit, which focuses the field.
    base::Value box
        = evaluate("(function () { var r = document.getElementById('field').getBoundingClientRect();"
                   " return [r.left + 10, r.top + r.height / 2]; })()");
    ASSERT_TRUE(box.is_array());
    ui::Point field = view->convertPointToView({ box[0].get<double>(), box[1].get<double>() }, nullptr);
    host::WebInputForwarder forwarder;
    ASSERT_EQ(host::WebInputForwarder::webViewAt(field), view);
    forwarder.press(field, 1, 0);
    forwarder.release(field, 1, 0);
    ASSERT_TRUE(xqtest::waitFor([] { return ui::Keyboard::shared().isVisible(); }));
    EXPECT_TRUE(view->hasFocusedEditableElement());
    EXPECT_EQ(evaluate("document.activeElement.id"), base::Value("field"));
}

} // namespace
