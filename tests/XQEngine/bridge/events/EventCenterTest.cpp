/*
 * Checks how the process-wide event center hands named events to its targets. A probe class is
 * registered under selector strings, so the center can call it by name, and it records each call
 * in a list the tests compare. The first tests cover name and selector matching, and changes to
 * the registrations during and between sends. The last one sends the same names from pages of
 * different widgets and from native code, and checks which senders get through. The center
 * outlives each test, so the fixture takes its probes out again.
 */
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "tests/support/RecordingPage.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class EventProbe : public XQObject {
public:
    std::vector<std::string> heard;
    std::function<void()> onHeard;
    void withEvent(const std::shared_ptr<KIVEvent>& event)
    {
        // Every call leaves one entry, even without data: a null event gives "no event", and an
        // event without user info gives the dump of an empty text. The size checks below rely on
        // this.
        heard.push_back(event ? event->userInfo().value_or(base::Value("")).dump() : "no event");
        if (onHeard)
            onHeard();
    }
    void withoutEvent() { heard.push_back("called"); }
};

} // namespace

XQ_REGISTER_CLASS(EventProbe, XQObject)
{
    // The strings are what addEventListener is given as selector. The one with the colon takes the
    // event, the other takes nothing.
    cls.instanceMethod("withEvent:", &EventProbe::withEvent);
    cls.instanceMethod("withoutEvent", &EventProbe::withoutEvent);
}

namespace {

class EventCenterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Probes may be registered under several names, so the removal names none. The vector
        // still owns them here, which keeps the raw pointers valid.
        for (const auto& probe : m_probes)
            center()->removeEventListener(probe.get());
    }
    static std::shared_ptr<KIVEventCenter> center() { return KIVEventCenter::defaultCenter(); }
    std::shared_ptr<EventProbe> probe()
    {
        m_probes.push_back(std::make_shared<EventProbe>());
        return m_probes.back();
    }
    std::vector<std::shared_ptr<EventProbe>> m_probes;
};

} // namespace

TEST_F(EventCenterTest, NamesMatchExactlyAndSelectorsChooseTheirArgument)
{
    auto first = probe();
    auto second = probe();
    auto lower = probe();
    center()->addEventListener(first, "withEvent:", "ConnectStudio");
    center()->addEventListener(second, "withoutEvent", "ConnectStudio");
    center()->addEventListener(lower, "withEvent:", "connectstudio");
    // No such selector is registered for the probe. The send must pass over this entry, and
    // `first` still hears the event just once.
    center()->addEventListener(first, "missing:", "ConnectStudio");
    center()->sendEventWithName(std::string("ConnectStudio"), base::Value { { "port", "8080" } });
    EXPECT_EQ(first->heard, std::vector<std::string> { R"({"port":"8080"})" });
    EXPECT_EQ(second->heard, std::vector<std::string> { "called" });
    EXPECT_TRUE(lower->heard.empty());

    // A name that is not a text reaches nobody.
    center()->sendEventWithName(base::Value(3), std::nullopt);
    EXPECT_EQ(first->heard.size(), 1u);
}

TEST_F(EventCenterTest, RemovalDuringDeliveryAndReleasedTargets)
{
    auto remover = probe();
    auto other = probe();
    // Made without probe(), because the fixture would otherwise hold a second reference and
    // reset() could not release the target.
    auto gone = std::make_shared<EventProbe>();
    center()->addEventListener(remover, "withEvent:", "e");
    center()->addEventListener(other, "withEvent:", "e");
    center()->addEventListener(other, "withEvent:", "e"); // twice: called twice
    center()->addEventListener(gone, "withEvent:", "e");
    // Runs inside the delivery of the first send. It removes both probes while `other` still has
    // its two calls counted below, so the second send finds neither.
    remover->onHeard = [&] {
        center()->removeEventListener(remover.get(), "e");
        center()->removeEventListener(other.get(), "e");
    };
    gone.reset();
    auto stranger = std::make_shared<EventProbe>();
    center()->removeEventListener(stranger.get(), "e"); // never registered: nothing changes
    center()->sendEventWithName(std::string("e"), std::nullopt);
    EXPECT_EQ(remover->heard.size(), 1u);
    EXPECT_EQ(other->heard.size(), 2u); // the snapshot was taken before the removal
    center()->sendEventWithName(std::string("e"), std::nullopt);
    EXPECT_EQ(remover->heard.size(), 1u);
    EXPECT_EQ(other->heard.size(), 2u);
}

TEST_F(EventCenterTest, SteeringEventsComeOnlyFromTheEngineOrTheMainWidget)
{
    xqtest::SandboxScope sandbox;
    // ASSERT_TRUE returns from the enclosing function, so it needs a lambda without a result. A
    // failed write leaves only the lambda; the checks on the two widgets then stop the test.
    auto writeWidget = [&](const std::string& folder, const std::string& id) {
        std::string path = base::FileUtils::joinPath(sandbox.bundlePath(), folder);
        base::FileUtils::createDirectory(path);
        ASSERT_TRUE(base::FileUtils::writeAtomically(base::FileUtils::joinPath(path, "config.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + id
                + "\" version=\"1.0\">\n<name>W</name>\n<content src=\"index.html\"/>\n</widget>\n"));
    };
    writeWidget("widget", "A0000000000001");
    writeWidget("other", "A0000000000002");
    XQWgtManager::manager().refreshMainWidget();
    auto mainWidget = XQWidget::mainWidget();
    ASSERT_TRUE(mainWidget);
    auto otherWidget = XQWidget::widgetWithPath(base::FileUtils::joinPath(sandbox.bundlePath(), "other"));
    ASSERT_TRUE(otherWidget);

    auto mainPage = xqtest::RecordingPage::create(mainWidget);
    auto otherPage = xqtest::RecordingPage::create(otherWidget);
    auto plainPage = xqtest::RecordingPage::create();
    auto observer = probe();
    for (const char* name : { "ConnectStudio", "PrepareConnectStudio", "willRebootApp", "addEventInfo" })
        center()->addEventListener(observer, "withoutEvent", name);

    // A null page selects sendEventWithName, which gives the test no verdict to compare; there
    // `accepted` is checked by delivery alone.
    struct Case {
        const char* name;
        xqtest::RecordingPage* page; // null: native code
        bool accepted;
    };
    // The two studio names pass from the main widget's page and are refused from another widget.
    // willRebootApp is refused even from the main widget's page, while addEventInfo passes from
    // the other widget.
    const std::vector<Case> cases = {
        { "ConnectStudio", mainPage.get(), true },
        { "ConnectStudio", otherPage.get(), false },
        { "ConnectStudio", plainPage.get(), false },
        { "PrepareConnectStudio", otherPage.get(), false },
        { "PrepareConnectStudio", mainPage.get(), true },
        { "willRebootApp", mainPage.get(), false },
        { "willRebootApp", nullptr, true },
        { "ConnectStudio", nullptr, true },
        { "addEventInfo", otherPage.get(), true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + (testCase.page ? " from a page" : " from the engine"));
        observer->heard.clear();
        if (testCase.page)
            EXPECT_EQ(
                center()->sendEventFromPage(testCase.name, std::nullopt, *testCase.page), testCase.accepted);
        else
            center()->sendEventWithName(std::string(testCase.name), std::nullopt);
        // Checked apart from the return value: a refused event must also reach no listener.
        EXPECT_EQ(observer->heard.size(), testCase.accepted ? 1u : 0u);
    }
}
