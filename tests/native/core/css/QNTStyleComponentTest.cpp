/*
 * Follows a style element from its tag registration to the answers of a style manager. Attributes
 * given at creation, attributes set later and downloaded bytes all end up as rules in the
 * element's store. The manager is handed the element's sheet and answers lookups from it for as
 * long as the element lives.
 */
#include "native/core/css/QNTStyleComponent.h"

#include "XQEngine/runtime/XQClass.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/css/QNTStyleManager.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<QNTStyleComponent> styleElement(const base::Value& attributes)
{
    auto element = std::make_shared<QNTStyleComponent>();
    element->initWithRef("style-1", "style", attributes, nullptr);
    return element;
}

TEST(QNTStyleComponentTest, RegisteredForTheStyleTag)
{
    const XQClass* cls = QNTComponentClassForType("style");
    ASSERT_TRUE(cls);
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTStyleComponent>(cls->createInstance()));
}

TEST(QNTStyleComponentTest, TextContentAndScopeReachTheStyleManager)
{
    auto element
        = styleElement({ { "scopeId", "data-v-3" }, { "textContent", ".t[data-v-3] { color: red }" } });
    EXPECT_EQ(element->scopeId(), "data-v-3");
    EXPECT_TRUE(element->styleStore().contains(".t[data-v-3]"));

    QNTStyleManager manager;
    manager.addStyleComponent(element->styleSheet());
    // The lookup names the bare class "t", while the stored key is ".t[data-v-3]". The component's
    // "data-v-3" attribute, whose value is empty, links the two.
    base::Value scoped = { { "data-v-3", "" } };
    EXPECT_EQ(manager.styleForClass("t", &scoped, {}), (QNTStyleDictionary { { "color", "red" } }));

    // Later attributes add rules and keep the earlier ones.
    element->_setAttribute({ { "textContent", base::Value { { ".u, .v", { { "width", "1px" } } } } } });
    EXPECT_TRUE(element->styleStore().contains(".t[data-v-3]"));
    EXPECT_TRUE(element->styleStore().contains(".u"));
    EXPECT_TRUE(element->styleStore().contains(".v"));

    // Released with its element, the sheet leaves the manager.
    element.reset();
    // Nothing told the manager to remove the sheet, so an owning reference kept there would leave
    // the count at 1.
    EXPECT_EQ(manager.styleComponentCount(), 0u);
}

TEST(QNTStyleComponentTest, DownloadedBytesWithoutAPageAddRulesOnly)
{
    auto element = styleElement(base::Value::object());
    EXPECT_FALSE(element->scopeId());
    // The span below only borrows these bytes, so the string has to stay alive during the call.
    std::string text = ".late { opacity: 0.5 }";
    element->handleStyleData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(element->styleStore().contains(".late"));
}

} // namespace
