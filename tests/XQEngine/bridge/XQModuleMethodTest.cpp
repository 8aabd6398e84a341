#include "XQEngine/bridge/XQModuleMethod.h"

#include <gtest/gtest.h>

namespace {

TEST(XQModuleMethodTest, ReadsEveryKeyWithItsDefault)
{
    struct Case {
        const char* name;
        base::Value info;
        std::string className, moduleName, methodName;
        base::Value param;
        int64_t cbId;
        bool sync, isProperty, newMode;
    };
    const base::Value empty = base::Value::object();
    const std::vector<Case> cases = {
        { "full message",
            { { "className", "XQKIV" }, { "moduleName", "kiv" }, { "moduleMethodName", "getPrefs" },
                { "param", { { "key", "k" } } }, { "cbId", 7 }, { "sync", true }, { "isProperty", true },
                { "newMode", true } },
            "XQKIV", "kiv", "getPrefs", { { "key", "k" } }, 7, true, true, true },
        { "empty message", base::Value::object(), "", "", "", empty, 0, false, false, false },
        { "not a dictionary", base::Value::array({ 1, 2 }), "", "", "", empty, 0, false, false, false },
        { "mistyped entries",
            { { "className", 5 }, { "param", "text" }, { "cbId", "12" }, { "sync", "true" },
                { "newMode", 0 } },
            "5", "", "", empty, 12, true, false, false },
        { "negative id and a parameter array", { { "cbId", -3 }, { "param", base::Value::array() } }, "", "",
            "", empty, -3, false, false, false },
        { "null entries", { { "className", nullptr }, { "param", nullptr }, { "cbId", nullptr } }, "", "", "",
            empty, 0, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto method = XQModuleMethod::moduleMethodWithInfo(c.info);
        ASSERT_TRUE(method);
        EXPECT_EQ(method->className(), c.className);
        EXPECT_EQ(method->moduleName(), c.moduleName);
        EXPECT_EQ(method->moduleMethodName(), c.methodName);
        EXPECT_EQ(method->param(), c.param);
        EXPECT_EQ(method->cbId(), c.cbId);
        EXPECT_EQ(method->sync(), c.sync);
        EXPECT_EQ(method->isProperty(), c.isProperty);
        EXPECT_EQ(method->newMode(), c.newMode);
    }
}

TEST(XQModuleMethodTest, ParametersStayADictionary)
{
    XQModuleMethod method;
    method.setParam(base::Value::array({ 1 }));
    EXPECT_EQ(method.param(), base::Value::object());
    method.setParam({ { "a", 1 } });
    EXPECT_EQ(method.param(), base::Value({ { "a", 1 } }));
}

} // namespace
