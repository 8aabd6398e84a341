// An action sheet, a HUD and a toast drawn over a page, written as PNGs under the build tree
// (elements-renders/) for a person to look at; the pixels checked here are the ones that show
// each element is there.

#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQDatePicker.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQToast.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

using namespace elementtest;

namespace {

class XQElementRenderTest : public ElementTest {
protected:
    XQElementRenderTest()
    {
        auto text = ui::Label::create(ui::Rect(20, 80, 335, 40));
        text->setText("A page under the elements");
        page->addSubview(text);
    }
    std::shared_ptr<ui::Image> render(const std::string& name)
    {
        EXPECT_TRUE(ui::Renderer::writeScreenPNG(renderPath(name), 2));
        return ui::Renderer::renderScreen(1);
    }
};

} // namespace

TEST_F(XQElementRenderTest, ActionSheetHUDAndToast)
{
    auto sheet = XQActionSheet::initWithTitle("Share the page", {}, "取消", "删除",
        std::vector<std::string> { "Copy link", "Open in browser" }, window->bounds());
    sheet->showInView(window);
    clock.advance(1);
    auto image = render("action-sheet");
    ASSERT_TRUE(image);
    // The dimmed page above the sheet is darker than the white page.
    EXPECT_LT(image->pixel(10, 20).r, 200);
    sheet->dismissWithClickedButtonIndex(0, false);

    auto hud = XQProgress::initWithView(*page);
    hud->setTitle("加载中");
    hud->setSubTitle("请稍候...");
    page->addSubview(hud);
    hud->show();
    clock.advance(0.5);
    image = render("progress-hud");
    ASSERT_TRUE(image);
    EXPECT_LT(image->pixel(187, 333 - 60).r, 80); // the dark box
    hud->hide();

    auto toast = XQToast::initWithText("Saved to the album", 5, "bottom");
    toast->showInView(page);
    clock.advance(0.5);
    image = render("toast");
    ASSERT_TRUE(image);
    ui::Rect frame = toast->frame();
    EXPECT_LT(image->pixel(static_cast<int>(frame.x() + 3), static_cast<int>(frame.midY())).r, 128);
}

TEST_F(XQElementRenderTest, DatePickerPanelAndPopover)
{
    auto panel = XQDatePicker::create();
    panel->setTitle("Pick a day");
    panel->setDatePickerMode(1);
    panel->showInView(page);
    clock.advance(1);
    auto image = render("date-picker-panel");
    ASSERT_TRUE(image);
    EXPECT_LT(image->pixel(10, 200).r, 200); // dimmed above the panel
    panel->cancelBtnClicked();
    clock.advance(1);

    ui::DeviceProfile tablet = ui::DeviceProfile::defaultProfile();
    tablet.idiom = ui::InterfaceIdiom::Pad;
    tablet.screenSize = ui::Size(768, 1024);
    ui::Screen::main().setProfile(tablet);
    window->setFrame(ui::Screen::main().bounds());
    auto popover = XQDatePicker::create();
    popover->setTitle("Time");
    popover->setArrowRect(ui::Rect(300, 200, 40, 30));
    popover->showInView(page);
    clock.advance(1);
    EXPECT_TRUE(render("date-picker-popover"));
    popover->doneBtnClicked();
}
