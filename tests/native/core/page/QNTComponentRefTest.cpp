// A ref the page creates again: the ref names the new element from then on, while the earlier
// element keeps its place in the tree, its view and its attributes, and goes with its parent.
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

#include <string>

using xqtest::NativePageTest;

class CorestyleComponentRefTest : public NativePageTest {
protected:
    std::shared_ptr<QNTComponent> child(const std::shared_ptr<QNTComponent>& parent, size_t index)
    {
        return index < parent->subcomponents().size() ? parent->subcomponents()[index] : nullptr;
    }
};

// The same ref made twice, each time appended to the body, before or after contentLoaded: both
// elements are in the body and drawn, the ref's get and set reach the second, and destroying the
// body takes both.
TEST_F(CorestyleComponentRefTest, AReusedRefLeavesTheEarlierElementInPlace)
{
    struct CorestyleRefOrder {
        const char* label;
        bool secondAfterLoad;
    } orders[] = { { "both before contentLoaded", false }, { "second after contentLoaded", true } };
    for (const auto& order : orders) {
        makePage();
        std::string second = "native_hooks.create('dup', 'view', { id: 'second', "
                             "style: 'width: 40px; height: 40px; background-color: #0000ff' });"
                             "native_hooks.set('dup', { parent: body.ref });";
        load(std::string(R"(page.onStart(function () {
    window.body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    native_hooks.create('dup', 'view', { id: 'first', style: 'width: 40px; height: 40px; background-color: #ff0000' });
    native_hooks.set('dup', { parent: body.ref });
)") + (order.secondAfterLoad ? "" : second)
            + "document.contentLoaded();\n});\n");
        if (order.secondAfterLoad)
            eval(second);
        frame();
        ASSERT_TRUE(m_delegate->exceptions.empty()) << order.label << ": " << m_delegate->exceptions[0];
        auto root = body();
        ASSERT_EQ(root->subcomponents().size(), 2u) << order.label;
        auto first = child(root, 0);
        auto later = child(root, 1);
        EXPECT_EQ(stringValueForKey(first->attributes(), "id", ""), "first") << order.label;
        EXPECT_EQ(first->ref(), "dup");
        EXPECT_FALSE(first->isDisposed()) << order.label;
        EXPECT_EQ(m_page->componentManager()->_componentForRef("dup"), later) << order.label;
        EXPECT_EQ(eval("native_hooks.get('dup', 'id')"), "second") << order.label;
        eval("native_hooks.set('dup', { style: 'width: 60px; height: 40px; background-color: #0000ff' })");
        frame();
        EXPECT_EQ(first->view()->frame(), ui::Rect(0, 0, 40, 40)) << order.label;
        EXPECT_EQ(later->view()->frame(), ui::Rect(0, 40, 60, 40)) << order.label;
        auto image = ui::Renderer::render(*m_page->pageView(), 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(xqtest::colourAt(*image, 20, 20), "#ff0000") << order.label;
        EXPECT_EQ(xqtest::colourAt(*image, 50, 60), "#0000ff") << order.label;

        eval("native_hooks.destroy(body.ref)");
        EXPECT_TRUE(first->isDisposed()) << order.label;
        EXPECT_TRUE(later->isDisposed()) << order.label;
        EXPECT_EQ(m_page->componentManager()->_componentForRef("dup"), nullptr) << order.label;
    }
}

// The earlier element goes with its own parent, not with the ref: destroying that parent leaves
// the element the ref names now; an earlier element in no tree, which nothing can reach any
// more, is let go at once.
TEST_F(CorestyleComponentRefTest, TheEarlierElementGoesWithItsParentNotWithTheRef)
{
    load(R"(page.onStart(function () {
    window.body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    window.box = document.createElement('view', { id: 'box', style: 'height: 100px' });
    body.appendChild(box);
    native_hooks.create('dup', 'view', { id: 'inBox', style: 'height: 10px' });
    native_hooks.set('dup', { parent: box.ref });
    native_hooks.create('dup', 'view', { id: 'inBody', style: 'height: 10px' });
    native_hooks.set('dup', { parent: body.ref });
    native_hooks.create('loose', 'view', { id: 'looseFirst' });
    native_hooks.create('loose', 'view', { id: 'looseSecond' });
    document.contentLoaded();
});)");
    frame();
    auto box = component("box");
    ASSERT_TRUE(box);
    auto inBox = child(box, 0);
    auto inBody = component("inBody");
    ASSERT_TRUE(inBox && inBody);
    EXPECT_EQ(stringValueForKey(inBox->attributes(), "id", ""), "inBox");
    EXPECT_EQ(component("inBox"), nullptr); // no ref names it any more
    EXPECT_EQ(component("looseFirst"), nullptr);
    EXPECT_EQ(eval("native_hooks.get('loose', 'id')"), "looseSecond");

    eval("native_hooks.destroy(box.ref)");
    EXPECT_TRUE(inBox->isDisposed());
    EXPECT_FALSE(inBody->isDisposed());
    EXPECT_EQ(m_page->componentManager()->_componentForRef("dup"), inBody);
    EXPECT_EQ(inBody->supercomponent(), body());
}
