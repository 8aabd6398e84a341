// Every component tag and script object name a native page may use, made by a page script in a
// native page of a real window: each is registered and makes the class that serves it.

#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTBaseComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the name a script passes to `createElement`, and the runtime class name
// expected of the object made for it.
struct TagCase {
    const char* tag;
    const char* className;
};

// Row order matters: the page makes one element per row and the test matches the returned refs to
// rows by index. Several tags may share a class, as "div" and "view" do. A new tag needs only a
// new row.
const TagCase tagCases[] = {
    { "div", "QNTViewComponent" },
    { "view", "QNTViewComponent" },
    { "text", "QNTTextComponent" },
    { "span", "QNTTextComponent" },
    { "safe-area", "QNTSafeAreaComponent" },
    { "img", "QNTImageComponent" },
    { "image", "QNTImageComponent" },
    { "progress", "QNTProgressComponent" },
    { "frame", "QNTFrameComponent" },
    { "frame-group", "QNTFrameGroupComponent" },
    { "dialog", "QNTDialogComponent" },
    { "movable-area", "QNTMovableAreaComponent" },
    { "movable-view", "QNTMovableViewComponent" },
    { "rich-text", "QNTRichTextComponent" },
    { "mo-videzorezerur", "QNTUIModuleComponent" },
    { "video", "QNTVideoComponent" },
    { "audio", "QNTAudioComponent" },
    { "camera", "QNTCameraComponent" },
    { "canvas", "QNTCanvasComponent" },
    { "$graphics", "QNTCanvasGraphics" },
    { "$imagebitmap", "QNTObjectImageBitmap" },
    { "$storage", "QNTObjectStorage" },
    { "$timer", "QNTObjectTimer" },
    { "$navigator", "QNTObjectNavigator" },
    { "$textcodec", "QNTObjectTextCodec" },
    { "$websocket", "QNTObjectWebSocket" },
    { "scroll-view", "QNTScrollViewComponent" },
    { "sticky", "QNTStickyComponent" },
    { "refresh", "QNTRefreshComponent" },
    { "cell", "QNTCellComponent" },
    { "section-header", "QNTSectionHeaderComponent" },
    { "list-header", "QNTListHeaderComponent" },
    { "list-footer", "QNTListFooterComponent" },
    { "list-view", "QNTListViewComponent" },
    { "section-list", "QNTSectionListComponent" },
    { "grid-view", "QNTGridViewComponent" },
    { "swiper", "QNTSwiperComponent" },
    { "swiper-item", "QNTSwiperItemComponent" },
    { "picker", "QNTPickerComponent" },
    { "input", "QNTInputComponent" },
    { "textarea", "QNTTextareaComponent" },
    { "form", "QNTFormComponent" },
    { "label", "QNTLabelComponent" },
    { "button", "QNTButtonComponent" },
    { "slider", "QNTSliderComponent" },
    { "switch", "QNTSwitchComponent" },
    { "checkbox", "QNTCheckboxComponent" },
    { "checkbox-group", "QNTCheckboxGroupComponent" },
    { "radio", "QNTRadioComponent" },
    { "radio-group", "QNTRadioGroupComponent" },
};

class ComponentTagTableTest : public xqtest::NativeWindowPageTest { };

} // namespace

// All rows are made in a single page load. The script keeps each element's `ref`, and the native
// side looks the component up by that ref and compares its class name.
TEST_F(ComponentTagTableTest, EveryTagIsRegisteredAndMakesItsClassFromAPageScript)
{
    std::string tags = "[";
    // Builds a JavaScript array literal. At the first row `tags` is just "[", size 1, so no comma
    // is added and it becomes "['div'"; the next row gives "['div', 'view'". Tags are not escaped,
    // so none may contain a single quote.
    for (const auto& row : tagCases)
        tags += std::string(tags.size() > 1 ? ", '" : "'") + row.tag + "'";
    tags += "]";
    // The elements are never appended to the body, so creation alone has to make the component.
    // Both results go on `window` because the start callback's locals are out of reach of `eval`.
    openNativePage("window.made = " + tags
        + ".map(function (tag) { return document.createElement(tag, {}).ref; });\n"
          "window.bodyRef = body.ref;");
    base::Value refs = eval("made");
    ASSERT_TRUE(refs.is_array());
    // Fatal on a mismatch, since the loop below indexes `refs` by table row.
    ASSERT_EQ(refs.size(), std::size(tagCases));

    auto manager = native()->componentManager();
    // Reads the class from the runtime's registration of the object. A missing component or class
    // yields "none", so a bad row shows up as a failed comparison and not a null dereference.
    auto className = [](const std::shared_ptr<QNTBaseComponent>& made) {
        const XQClass* cls = made ? XQRuntime::classOf(*made) : nullptr;
        return cls ? cls->name() : std::string("none");
    };
    // The body has no row in the table because `openNativePage` creates it for every page.
    EXPECT_EQ(className(manager->_componentForRef(eval("bodyRef").get<std::string>())), "QNTBodyComponent");
    for (std::size_t i = 0; i < std::size(tagCases); ++i) {
        const TagCase& row = tagCases[i];
        SCOPED_TRACE(row.tag);
        // Checked apart from the class, so a failure tells an unregistered tag from one that makes
        // the wrong class. Both checks are non-fatal, and the remaining rows still run.
        EXPECT_TRUE(QNTComponentRegistry::shared().infoForType(row.tag) != nullptr);
        EXPECT_EQ(className(manager->_componentForRef(refs[i].get<std::string>())), row.className);
    }
}
