// The connection scanner: a scanned address list connecting on its second address after a
// one-second pause (manual clock), and the codes it cannot read.

#include "tests/XQEngine/app/ide/IDETestSupport.h"

#include "XQEngine/app/XQQRViewController.h"

namespace {

using idetest::IDETest;
using xqtest::runFor;
using xqtest::waitFor;

// Hands the scanner the codes the test gives it.
class ScriptedReader : public XQQRCodeReader {
public:
    void see(const std::optional<std::string>& text)
    {
        ASSERT_TRUE(isRunning());
        if (onCode)
            onCode(text);
    }
};

class XQQRViewControllerTest : public IDETest {
protected:
    XQQRViewControllerTest() { scanner->startScan(); }

    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    std::shared_ptr<XQQRViewController> scanner = std::make_shared<XQQRViewController>(reader);
};

TEST_F(XQQRViewControllerTest, ConnectsOnTheSecondAddressAfterAOneSecondPause)
{
    // 127.0.0.2 is on the loopback but nothing listens there: refused.
    std::string code
        = "{\"ips\": [\"127.0.0.2\", \"127.0.0.1\"], \"port\": " + std::to_string(ide.port()) + "}";
    reader->see(code);
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_TRUE(scanner->isProgressShowing());
    EXPECT_EQ(manager()->serverIp(), "127.0.0.2");
    ASSERT_TRUE(waitFor([&] { return !manager()->isSocketConnecting(); }));
    EXPECT_FALSE(manager()->isLinkOpen());
    // The pause: nothing is tried before the second is up.
    clock.advance(0.9);
    runFor(0.2);
    EXPECT_EQ(manager()->serverIp(), "127.0.0.2");
    EXPECT_EQ(ide.connectionCount(), 0u);
    EXPECT_TRUE(scanner->isProgressShowing());
    clock.advance(0.2);
    EXPECT_EQ(manager()->serverIp(), "127.0.0.1");
    ASSERT_TRUE(waitFor([&] { return manager()->isLinkOpen(); }));
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_EQ(ide.connectionCount(), 1u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(XQQRViewControllerTest, UnreadableCodesAlertAndScanAgain)
{
    const std::optional<std::string> codes[] = {
        std::nullopt,
        "plain text",
        "[1, 2]",
        "4006381333931", // an EAN-13 code: a bare number
        "{\"ips\": [], \"port\": 10000}",
        "{\"ips\": [\"10.0.0.1\"]}",
        "{\"port\": 10000}",
    };
    for (const auto& code : codes) {
        alerts.clear();
        reader->see(code);
        ASSERT_EQ(alerts.size(), 1u) << code.value_or("(none)");
        EXPECT_EQ(alerts[0].message, "解析失败");
        EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "好" });
        EXPECT_FALSE(scanner->isScanning());
        alerts[0].handler(0);
        EXPECT_TRUE(scanner->isScanning());
    }
    EXPECT_EQ(manager()->serverPort(), 0);
}

TEST_F(XQQRViewControllerTest, FailingEveryAddressAlertsAndScansAgain)
{
    reader->see("{\"ips\": [\"127.0.0.2\"], \"port\": \"" + std::to_string(ide.port()) + "\"}");
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].message, "连接失败");
    EXPECT_FALSE(scanner->isProgressShowing());
    EXPECT_TRUE(toasts.empty());
    alerts[0].handler(0);
    EXPECT_TRUE(scanner->isScanning());
}

} // namespace
