// hasPermission and requestPermission through the kiv object against the simulated device, and a
// page's own camera and microphone requests answered through the same permissions.

#include "tests/XQEngine/operations/device/DeviceTestSupport.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "XQEngine/widget/XQPermissionManager.h"

using device::PermissionState;
using device::Resource;
using device::ScriptedAnswer;

namespace deviceops {
namespace {

    // Scripts the simulated device's permission states, calls kiv as a page would, and compares
    // the recorded answers. A preset state decides a name at once, while an undecided resource
    // puts a question to the simulated user, and a scripted Hold keeps that question open until
    // answerPending ends it. Location requests queue in the shared XQPermissionManager, whose
    // pending count shows who is still waiting. Answers arrive through work run on the manual
    // clock, so a test drains or advances it before reading them. The table tests reset the device
    // for each row, then set its states, then make the call.
    TEST_F(DeviceTest, HasPermissionReportsEachNameInOrder)
    {
        // Camera is left unset on purpose: an undecided resource reports granted false with
        // undetermined true, while the denied microphone reports false for both.
        auto& permissions = simulated().permissions();
        permissions.setState(Resource::Photos, PermissionState::Limited);
        permissions.setState(Resource::Microphone, PermissionState::Denied);
        permissions.setState(Resource::Contacts, PermissionState::Authorized);
        permissions.setState(Resource::Location, PermissionState::Authorized);
        // Shows up as an extra key in the "location" entry alone; "locationFullAccuracy" is read
        // under the same setting and carries no such key.
        permissions.setReducedAccuracy(true);
        permissions.setState(Resource::Notifications, PermissionState::Authorized);

        base::Value returned;
        // The result comes back through the returned value, without any clock movement, because a
        // query never has to wait for the user.
        call("hasPermission",
            { { "list",
                { "camera", "photos", "microphone", "contactsAnything", "location", "locationFullAccuracy",
                    "notification", "bogus", 7 } } },
            &returned, true);
        // Nine inputs give eight entries: the number 7 is not a name and is skipped, while the
        // unknown string "bogus" keeps its place and counts as granted. Limited photos also count
        // as granted, with a "limited" key added.
        base::Value expected = base::Value::array({
            { { "name", "camera" }, { "granted", false }, { "undetermined", true } },
            { { "name", "photos" }, { "granted", true }, { "undetermined", false }, { "limited", true } },
            { { "name", "microphone" }, { "granted", false }, { "undetermined", false } },
            { { "name", "contactsAnything" }, { "granted", true }, { "undetermined", false } },
            { { "name", "location" }, { "granted", true }, { "undetermined", false },
                { "reducedAccuracy", true } },
            { { "name", "locationFullAccuracy" }, { "granted", true }, { "undetermined", false } },
            { { "name", "notification" }, { "granted", true }, { "undetermined", false } },
            { { "name", "bogus" }, { "granted", true }, { "undetermined", false } },
        });
        EXPECT_EQ(returned, expected);

        // Without a list the result is an empty array, so a page can iterate over it without
        // checking for null.
        call("hasPermission", base::Value::object(), &returned, true);
        EXPECT_EQ(returned, base::Value::array());
    }

    // A denied name does not end the request: the camera is settled without a question, the
    // microphone is still asked, and the settings page opens once the whole list is decided.
    TEST_F(DeviceTest, RequestPermissionDeniedCameraFirstThenMicrophoneThenSettings)
    {
        auto& permissions = simulated().permissions();
        permissions.setState(Resource::Camera, PermissionState::Denied);
        permissions.setScriptedAnswer(Resource::Microphone, ScriptedAnswer::Hold);
        // Checks on opened URLs compare against this count, so they hold whatever was opened
        // earlier.
        size_t opened = openedURLs().size();
        int64_t id = call("requestPermission", { { "list", { "camera", "microphone" } } });
        // Five seconds pass with the question open, which shows that the request waits for the
        // user's decision and has no shorter timeout.
        m_clock.advance(5);
        EXPECT_TRUE(answersFor(id).empty()) << "the microphone is still being asked";
        EXPECT_EQ(openedURLs().size(), opened);

        permissions.answerPending(Resource::Microphone, ScriptedAnswer::Grant);
        m_clock.drain();
        auto answers = answersFor(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].final);
        // The answer keeps the order of the list and mixes outcomes: the refused camera stays in
        // it next to the granted microphone.
        EXPECT_EQ(*answers[0].ret,
            (base::Value { { "list",
                { { { "name", "camera" }, { "granted", false } },
                    { { "name", "microphone" }, { "granted", true } } } } }));
        ASSERT_EQ(openedURLs().size(), opened + 1);
        EXPECT_EQ(openedURLs().back(), XQKIVDeviceOperation::settingsURL);
    }

    TEST_F(DeviceTest, RequestPermissionAlwaysAnswers)
    {
        struct Case {
            const char* label;
            // Runs after the reset and before the call, so it describes the whole permission state
            // that differs from a fresh device.
            std::function<void(device::Permissions&)> setUp;
            base::Value list;
            // The content of "list" in the answer; the loop wraps it in the outer object.
            base::Value expected;
            bool opensSettings;
        };
        // Settings open in the row where notifications were denied beforehand. They stay closed
        // when the user refuses location or full accuracy in answer to the question just asked,
        // and when everything is granted.
        const std::vector<Case> cases = {
            { "empty list", [](device::Permissions&) {}, base::Value::array(), base::Value::array(), false },
            { "full accuracy refused",
                [](device::Permissions& p) {
                    // Location itself is authorized here, so what is refused is the step up from
                    // reduced to full accuracy; the answer therefore says granted false and
                    // reducedAccuracy still true.
                    p.setState(Resource::Location, PermissionState::Authorized);
                    p.setReducedAccuracy(true);
                    p.setFullAccuracyAnswer(ScriptedAnswer::Deny);
                },
                { "locationFullAccuracyNavigation" },
                { { { "name", "locationFullAccuracyNavigation" }, { "granted", false },
                    { "reducedAccuracy", true } } },
                false },
            { "full accuracy granted",
                [](device::Permissions& p) {
                    // No answer is scripted for the accuracy question, and the simulated device
                    // then grants it, which turns reducedAccuracy from true to false in the
                    // answer.
                    p.setState(Resource::Location, PermissionState::Authorized);
                    p.setReducedAccuracy(true);
                },
                { "locationFullAccuracy" },
                { { { "name", "locationFullAccuracy" }, { "granted", true }, { "reducedAccuracy", false } } },
                false },
            { "limited photos and unknown names",
                [](device::Permissions& p) { p.setScriptedAnswer(Resource::Photos, ScriptedAnswer::Limit); },
                { "other", "photos" },
                { { { "name", "other" }, { "granted", true } },
                    { { "name", "photos" }, { "granted", true }, { "limited", true } } },
                false },
            { "notification denied",
                [](device::Permissions& p) { p.setState(Resource::Notifications, PermissionState::Denied); },
                { "notification" }, { { { "name", "notification" }, { "granted", false } } }, true },
            { "notification allowed already",
                [](device::Permissions& p) {
                    p.setState(Resource::Notifications, PermissionState::Authorized);
                },
                { "notification" }, { { { "name", "notification" }, { "granted", true } } }, false },
            { "location asked",
                [](device::Permissions& p) { p.setScriptedAnswer(Resource::Location, ScriptedAnswer::Deny); },
                { "locationAlways" },
                { { { "name", "locationAlways" }, { "granted", false }, { "reducedAccuracy", false } } },
                false },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.label);
            // Without this, rows would affect each other: the accuracy rows leave location
            // authorized, and the last row needs it undecided so that its scripted refusal is
            // used.
            simulated().reset();
            testCase.setUp(simulated().permissions());
            size_t opened = openedURLs().size();
            int64_t id = call("requestPermission", { { "list", testCase.list } });
            m_clock.drain();
            auto answers = answersFor(id);
            // Exactly one answer is required even for the empty list, where there is nothing to
            // ask; a page waiting on its callback would otherwise hang.
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_TRUE(answers[0].final);
            EXPECT_EQ(*answers[0].ret, (base::Value { { "list", testCase.expected } }));
            EXPECT_EQ(openedURLs().size(), opened + (testCase.opensSettings ? 1 : 0));
        }
    }

    TEST_F(DeviceTest, LocationRequestsWhileOneWaitsEachGetTheAnswer)
    {
        // Hold keeps the first question open, so the second request arrives while the user is
        // still deciding.
        simulated().permissions().setScriptedAnswer(Resource::Location, ScriptedAnswer::Hold);
        int64_t first = call("requestPermission", { { "list", { "location" } } });
        int64_t second = call("requestPermission", { { "list", { "location" } } });
        m_clock.drain();
        // Both requests wait in the manager although the device shows one question, so the two
        // counts below differ: 2 waiting, 1 asked.
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 2u);
        EXPECT_EQ(simulated().permissions().askedCount(Resource::Location), 1) << "the user is asked once";
        simulated().permissions().answerPending(Resource::Location, ScriptedAnswer::Grant);
        m_clock.drain();
        for (int64_t id : { first, second }) {
            auto answers = answersFor(id);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(*answers[0].ret,
                (base::Value { { "list",
                    { { { "name", "location" }, { "granted", true }, { "reducedAccuracy", false } } } } }));
        }
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 0u);
    }

    TEST_F(DeviceTest, ALocationQuestionEndedWithoutADecisionAnswersEveryWaitingRequest)
    {
        struct Case {
            const char* label;
            // Ends the open question without a yes or no from the user.
            std::function<void(device::Permissions&)> end;
        };
        // Answering with Hold closes the question and leaves the state undecided; reset drops the
        // question together with the rest of the device state. Neither gives a decision, yet the
        // waiting calls must still be released.
        const Case cases[] = {
            { "dismissed undecided",
                [](device::Permissions& p) { p.answerPending(Resource::Location, ScriptedAnswer::Hold); } },
            { "dropped by the device", [](device::Permissions& p) { p.reset(); } },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.label);
            simulated().reset();
            auto& permissions = simulated().permissions();
            permissions.setScriptedAnswer(Resource::Location, ScriptedAnswer::Hold);
            int64_t requested = call("requestPermission", { { "list", { "location" } } });
            // startLocation needs the same permission and joins the same queue, which is why two
            // requests are pending after one requestPermission.
            int64_t started = call("startLocation", base::Value::object());
            m_clock.drain();
            EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 2u);

            testCase.end(permissions);
            m_clock.drain();
            EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 0u);
            auto request = answersFor(requested);
            ASSERT_EQ(request.size(), 1u);
            EXPECT_TRUE(request[0].final);
            // Undecided is reported to the page as not granted. startLocation gets the same
            // outcome as an error with code 4.
            EXPECT_EQ(*request[0].ret,
                (base::Value { { "list",
                    { { { "name", "location" }, { "granted", false }, { "reducedAccuracy", false } } } } }));
            auto start = answersFor(started);
            ASSERT_EQ(start.size(), 1u);
            EXPECT_TRUE(start[0].final);
            EXPECT_EQ(start[0].err, (base::Value { { "code", 4 }, { "msg", "location permission denied" } }));

            // The next request asks the user again and gets the decision.
            int asked = permissions.askedCount(Resource::Location);
            permissions.setScriptedAnswer(Resource::Location, ScriptedAnswer::Grant);
            int64_t again = call("requestPermission", { { "list", { "location" } } });
            m_clock.drain();
            EXPECT_EQ(permissions.askedCount(Resource::Location), asked + 1);
            auto answered = answersFor(again);
            ASSERT_EQ(answered.size(), 1u);
            EXPECT_EQ(answered[0].ret->at("list").at(0).at("granted"), true);
        }
    }

    TEST_F(DeviceTest, APageGoneWhileTheUserIsAskedLeavesNoLocationRequestWaiting)
    {
        auto& permissions = simulated().permissions();
        permissions.setScriptedAnswer(Resource::Location, ScriptedAnswer::Hold);
        // A second page beside the fixture's own, so that one can close while the other keeps
        // waiting on the same question.
        auto gone = std::make_shared<KIVTestPage>(nullptr);
        auto goneKiv = gone->makeKiv();
        // Weak pointers let the test see when the contexts are freed without keeping them alive
        // itself.
        std::vector<std::weak_ptr<XQModuleMethodContext>> goneCalls;
        for (const char* name : { "requestPermission", "startLocation" }) {
            // Builds the name a page call is dispatched under, for example
            // "jsmethod_startLocation:".
            std::string selector = std::string("jsmethod_") + name + ":";
            auto context = gone->context(goneKiv, selector, { { "list", { "location" } } });
            goneCalls.push_back(context);
            XQRuntime::invokeMethod(*goneKiv, selector, XQValue(context));
        }
        // Made by the page that stays open. Disposing of the other must take the count from 3 to
        // 1, not to 0.
        int64_t kept = call("requestPermission", { { "list", { "location" } } });
        m_clock.drain();
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 3u);

        // The page closes while the user is being asked: its requests are released at once.
        goneKiv->dispose();
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 1u);
        // Drops the test's own reference to the closed kiv before the contexts are checked, so a
        // context still alive would be held by something that is waiting.
        goneKiv.reset();
        for (const auto& context : goneCalls)
            EXPECT_TRUE(context.expired()) << "nothing waiting holds the closed page's calls";

        permissions.answerPending(Resource::Location, ScriptedAnswer::Grant);
        m_clock.drain();
        EXPECT_EQ(XQPermissionManager::sharedManager()->pendingLocationRequests(), 0u);
        // The closed page gets neither the grant nor a failure; its calls are simply dropped.
        EXPECT_TRUE(gone->answers().empty());
        auto answers = answersFor(kept);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ret->at("list").at(0).at("granted"), true);
    }

    TEST_F(DeviceTest, PageMediaCaptureRequestsUseTheDevicePermissions)
    {
        struct Case {
            const char* label;
            bool audio;
            bool video;
            bool display;
            PermissionState camera;
            PermissionState microphone;
            bool allowed;
        };
        // Only the devices a request names are consulted: the microphone alone is allowed with the
        // camera denied, but asking for both fails if either is denied. Screen capture is refused
        // even with both authorized.
        const Case cases[] = {
            { "camera denied", false, true, false, PermissionState::Denied, PermissionState::Authorized,
                false },
            { "camera asked and granted", false, true, false, PermissionState::NotDetermined,
                PermissionState::NotDetermined, true },
            { "both, microphone denied", true, true, false, PermissionState::Authorized,
                PermissionState::Denied, false },
            { "both allowed", true, true, false, PermissionState::Authorized, PermissionState::Authorized,
                true },
            { "microphone alone", true, false, false, PermissionState::Denied, PermissionState::Authorized,
                true },
            { "screen capture", false, false, true, PermissionState::Authorized, PermissionState::Authorized,
                false },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.label);
            simulated().reset();
            simulated().permissions().setState(Resource::Camera, testCase.camera);
            simulated().permissions().setState(Resource::Microphone, testCase.microphone);
            web::PermissionRequest request;
            request.kind = web::PermissionKind::MediaCapture;
            request.audio = testCase.audio;
            request.video = testCase.video;
            request.displayCapture = testCase.display;
            // Optional so that "not answered yet" differs from "refused": the assertion after the
            // drain checks that an answer came, and the comparison checks which one.
            std::optional<bool> decision;
            // The callback writes to a local of this iteration, so the drain below has to run it
            // before the row ends.
            XQWebView::systemPermissionPrompt()(request, [&](bool allow) { decision = allow; });
            m_clock.drain();
            ASSERT_TRUE(decision);
            EXPECT_EQ(*decision, testCase.allowed);
        }
    }

} // namespace
} // namespace deviceops
