// The kiv data methods and the key/value storage operation on a recording page with a widget of
// its own in a fresh sandbox: preferences in both modes, files of the widget's areas (and the
// paths refused), the cache folder, global data, the storage domains; page-wise scrolling and the
// focus script.

#include "tests/XQEngine/operations/object/KIVTestPage.h"
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/operations/XQKIVStorageOperation.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQStorageManager.h"
#include "platform/base/FileUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

namespace kivobject {
namespace {

    // Runs kiv methods as a page would and checks both ways a result can come back. call() wraps
    // the parameters in a context, invokes the method by its selector and hands over the returned
    // value, while answers sent through the callback pile up on the recording page, where
    // lastAnswer() reads the newest. Some answers arrive later, so tests wait for a total counted
    // from the start of the test; an extra answering call shifts the totals after it. The storage
    // and window tests skip the selector and pass contexts of the same page straight to the
    // operation.
    class KIVDataTest : public testing::Test {
    protected:
        // The order matters: the page is built on the widget, and the kiv object is made by the
        // page. The file URL is the base against which tests resolve relative paths such as
        // "index.html" and "pages/list.qnt".
        KIVDataTest()
        {
            widget = xqtest::makeWidget(folder, "A0000000000077");
            page = std::make_shared<KIVTestPage>(widget);
            page->setURL("file://" + folder.file("index.html"));
            kiv = page->makeKiv();
        }

        // Calls the method by its table entry; the returned value (none: null).
        base::Value call(const std::string& selector, base::Value param)
        {
            auto context = page->context(kiv, selector, std::move(param));
            // The selector is the full method name with its trailing colon, and the context is its
            // single argument.
            XQValue value = XQRuntime::invokeMethod(*kiv, selector, XQValue(context));
            // A method that returns nothing leaves value() empty, so it is tested before it is
            // dereferenced and becomes a null value.
            return value.value() ? *value.value() : base::Value();
        }
        KIVTestPage::Answer lastAnswer() const
        {
            // back() on an empty list is undefined, so with no answers yet a blank one stands in,
            // without ret or err; a check for a given ret or err then fails instead of crashing.
            auto answers = page->answers();
            return answers.empty() ? KIVTestPage::Answer { 0, std::nullopt, std::nullopt, false }
                                   : answers.back();
        }

        // Members are built in this order and destroyed in reverse, so the sandbox is there before
        // the widget, page and kiv object and outlasts them.
        xqtest::SandboxScope sandbox;
        xqtest::TemporaryDirectory folder;
        std::shared_ptr<XQWidget> widget;
        std::shared_ptr<KIVTestPage> page;
        std::shared_ptr<XQKIV> kiv;
    };

    // The same method answers through the callback without "sync" and returns its value with it.
    TEST_F(KIVDataTest, PreferencesAnswerOrReturnAsThePageChooses)
    {
        // Without "sync" the setter does both: it returns true and also answers with an empty
        // object.
        EXPECT_EQ(call("jsmethod_sync_setPrefs:", { { "key", "k" }, { "value", { { "a", 1 } } } }), true);
        EXPECT_EQ(lastAnswer().ret, base::Value::object());
        // The count is taken first so that the next call can be shown to add no answer when "sync"
        // is set.
        size_t answers = page->answers().size();
        // The object was stored as {"a": 1} but comes back as its JSON text, not as an object.
        EXPECT_EQ(call("jsmethod_sync_getPrefs:", { { "key", "k" }, { "sync", true } }), "{\"a\":1}");
        EXPECT_EQ(page->answers().size(), answers);
        call("jsmethod_sync_getPrefs:", { { "key", "k" } });
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "value", "{\"a\":1}" } }));
        EXPECT_TRUE(lastAnswer().final);
        // Nothing stored without a value, and nothing answered.
        answers = page->answers().size();
        // The return value is still true for a null value, so only the unchanged answer count
        // shows that this call took another path.
        EXPECT_EQ(call("jsmethod_sync_setPrefs:", { { "key", "n" }, { "value", nullptr } }), true);
        EXPECT_EQ(page->answers().size(), answers);
        // A key that was never set gives an empty string, not null or an error; the removed key
        // below reads the same way.
        call("jsmethod_sync_getPrefs:", { { "key", "never" } });
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "value", "" } }));
        EXPECT_EQ(call("jsmethod_sync_removePrefs:", { { "key", "k" }, { "sync", true } }), true);
        EXPECT_EQ(call("jsmethod_sync_getPrefs:", { { "key", "k" }, { "sync", true } }), "");
        // The preferences are reached through a shared object rather than the fixture, so the test
        // empties them itself. The checks above are EXPECTs, which let the test run on to this
        // line after a failure.
        XQPreference::preference()->removeAllObjects();
    }

    TEST_F(KIVDataTest, GlobalDataIsSharedAndSecureValuesDefaultToEmpty)
    {
        EXPECT_EQ(call("jsmethod_sync_setGlobalData:", { { "key", "g" }, { "value", { 1, 2 } } }), true);
        // A second kiv object of the same page reads what the first one stored. It is called
        // directly, because call() is tied to the fixture's own object.
        auto other = page->makeKiv();
        auto context = page->context(other, "getGlobalData", base::Value { { "key", "g" } });
        EXPECT_EQ(*other->jsmethod_sync_getGlobalData(context).value(), (base::Value { 1, 2 }));
        EXPECT_EQ(call("jsmethod_sync_getGlobalData:", { { "key", "missing" } }), "");
        EXPECT_EQ(call("jsmethod_sync_loadSecureValue:", { { "key", "none" }, { "sync", true } }), "");
    }

    // writeFile makes the folders and appends; readFile answers the text or its error codes.
    TEST_F(KIVDataTest, FilesAreWrittenAndReadWithTheirErrorCodes)
    {
        // Kept in a variable because the same parameters are sent again with "append" added, which
        // turns "hello" into "hellohello".
        base::Value write { { "path", "fs://a/b/c.txt" }, { "data", "hello" } };
        EXPECT_EQ(call("jsmethod_sync_writeFile:", write), true);
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "status", true } }));
        write["append"] = true;
        call("jsmethod_sync_writeFile:", write);
        std::string file = XQPathResolver::filePathInXQFS("A0000000000077/a/b/c.txt");
        EXPECT_EQ(*base::FileUtils::readText(file), "hellohello");

        EXPECT_EQ(call("jsmethod_sync_readFile:", { { "path", "fs://a/b/c.txt" }, { "sync", true } }),
            "hellohello");
        call("jsmethod_sync_readFile:", { { "path", "fs://a/b/c.txt" } });
        // Two writes and this read make three answers; the read with "sync" before it added none.
        // The read may answer after the call has returned, hence the wait.
        ASSERT_TRUE(page->waitForAnswers(3));
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "status", true }, { "data", "hellohello" } }));
        call("jsmethod_sync_readFile:", { { "path", "fs://a/b/c.txt" }, { "large", true } });
        ASSERT_TRUE(page->waitForAnswers(4));
        // With "large" a successful answer is the bare text, without the object holding "status"
        // and "data".
        EXPECT_EQ(lastAnswer().ret, base::Value("hellohello"));

        // An invalid UTF-8 fixture, a file that cannot be opened, a folder.
        std::string fs = XQPathResolver::filePathInXQFS("A0000000000077");
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the text
        // cannot be decoded although the file opens normally.
        const uint8_t invalid[] = { 'a', 0xC3, 0x28, 'b' };
        ASSERT_TRUE(base::FileUtils::writeAtomically(fs + "/bad.txt", std::span<const uint8_t>(invalid)));
        // A socket is a file that exists but cannot be opened for reading, also for root; it is
        // bound by a relative name in the widget's folder (socket paths are short).
        std::error_code ignored;
        auto previous = std::filesystem::current_path(ignored);
        std::filesystem::current_path(fs);
        int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listening, 0);
        struct sockaddr_un address { };
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "locked.txt");
        // bind alone creates the file entry for the socket; nothing has to listen on it or connect
        // to it.
        ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The working directory belongs to the whole process, so it goes back as soon as the entry
        // exists. The path built from fs is used from here on.
        std::filesystem::current_path(previous, ignored);
        // One failing read: the path, whether "large" is set, and the code and message expected in
        // the error.
        struct Case {
            const char* path;
            bool large;
            int code;
            const char* msg;
        };
        // A folder counts as a missing file, with or without "large". The messages are compared
        // letter for letter, including the spelling "encodeing", so a change to the text on either
        // side breaks the match.
        const Case cases[] = {
            { "fs://missing.txt", false, 1, "file does not exist" },
            { "fs://a", false, 1, "file does not exist" },
            { "fs://a", true, 1, "file does not exist" },
            { "fs://locked.txt", false, 2, "file not readable" },
            { "fs://bad.txt", false, 3, "encodeing error" },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.path);
            // Answers add up over the test, so each case waits for one more than it found.
            size_t count = page->answers().size();
            call("jsmethod_sync_readFile:", { { "path", entry.path }, { "large", entry.large } });
            ASSERT_TRUE(page->waitForAnswers(count + 1));
            auto answer = lastAnswer();
            EXPECT_EQ(answer.err, (base::Value { { "code", entry.code }, { "msg", entry.msg } }));
            // A failed "large" read carries only the error, while an ordinary one also answers a
            // ret with "status" false.
            if (entry.large)
                EXPECT_FALSE(answer.ret);
            else
                EXPECT_EQ(answer.ret, (base::Value { { "status", false } }));
            // With "sync" there is no room for a code: a missing file, an unreadable one and a
            // badly encoded one all return an empty string.
            EXPECT_EQ(call("jsmethod_sync_readFile:", { { "path", entry.path }, { "sync", true } }), "");
        }
        ::close(listening);
        ::unlink((fs + "/locked.txt").c_str());
    }

    // Paths that leave the widget's areas are refused with the method's own errors: "..",
    // absolute and file paths, another widget's folder.
    TEST_F(KIVDataTest, PathsOutsideTheWidgetsAreasAreRefused)
    {
        // The other widget's folder and file really exist, so an error below comes from the
        // refusal and not from a missing file.
        std::string other = XQPathResolver::filePathInXQFS("B0000000000001");
        ASSERT_TRUE(base::FileUtils::createDirectory(other));
        ASSERT_TRUE(base::FileUtils::writeAtomically(other + "/secret.txt", "theirs"));
        // Besides the plain forms, the list has an upper-case scheme, ".." written as %2e%2e, and
        // a path relative to the page that climbs out of its folder.
        const std::string refused[] = { "fs://../B0000000000001/secret.txt", other + "/secret.txt",
            "file://" + other + "/secret.txt", "FILE://" + other + "/secret.txt",
            "fs://%2e%2e/B0000000000001/secret.txt", "../../../../B0000000000001/secret.txt" };
        for (const auto& path : refused) {
            SCOPED_TRACE(path);
            EXPECT_EQ(call("jsmethod_sync_readFile:", { { "path", path }, { "sync", true } }), "");
            size_t count = page->answers().size();
            call("jsmethod_sync_readFile:", { { "path", path } });
            ASSERT_TRUE(page->waitForAnswers(count + 1));
            // The refusal looks the same as a missing file, so the page does not learn from it
            // that the file exists.
            EXPECT_EQ(lastAnswer().err, (base::Value { { "code", 1 }, { "msg", "file does not exist" } }));
            call("jsmethod_sync_writeFile:", { { "path", path }, { "data", "mine" } });
            // The write has answered by the time the call returns, so no wait is needed here,
            // unlike for the read above.
            EXPECT_EQ(lastAnswer().err, (base::Value { { "code", 4 }, { "msg", "file is not writeable" } }));
        }
        // Checked after all the refused writes: an error answer alone would not prove that the
        // file was left as it was.
        EXPECT_EQ(*base::FileUtils::readText(other + "/secret.txt"), "theirs");
        // The widget's own files, by scheme or relative to the page.
        EXPECT_EQ(call("jsmethod_sync_readFile:", { { "path", "index.html" }, { "sync", true } }),
            "<html><body>page</body></html>");
        EXPECT_EQ(call("jsmethod_sync_writeFile:",
                      { { "path", "box://shared.txt" }, { "data", "x" }, { "sync", true } }),
            true);
    }

    TEST_F(KIVDataTest, WriteFileReportsMissingParameters)
    {
        // The three cases are no data, no path, and a path that is present but empty; the empty
        // one counts as missing.
        for (const auto& param : { base::Value { { "path", "fs://x.txt" } }, base::Value { { "data", "x" } },
                 base::Value { { "data", "x" }, { "path", "" } } }) {
            EXPECT_EQ(call("jsmethod_sync_writeFile:", param), false);
            // Both halves of the answer are filled: ret carries the failed status and err the
            // message, here without a code.
            EXPECT_EQ(lastAnswer().ret, (base::Value { { "status", false } }));
            EXPECT_EQ(lastAnswer().err, (base::Value { { "msg", "param error" } }));
        }
    }

    // The cache size is 0 below 500,000 bytes; clearCache deletes files old enough and keeps
    // every folder.
    TEST_F(KIVDataTest, CacheFolderIsMeasuredAndCleared)
    {
        std::string caches = XQPathResolver::appLibraryCachesPath();
        // Whatever is already in the folder would count towards the sizes below, so it is emptied
        // first.
        base::FileUtils::removeRecursively(caches);
        ASSERT_TRUE(base::FileUtils::createDirectory(caches + "/deep/er"));
        ASSERT_TRUE(base::FileUtils::writeAtomically(caches + "/deep/old.bin", std::string(300000, 'o')));
        ASSERT_TRUE(base::FileUtils::writeAtomically(caches + "/deep/er/new.bin", std::string(100000, 'n')));
        // 300,000 + 100,000 = 400,000 bytes, which is under 500,000 and so reported as 0.
        EXPECT_EQ(call("jsmethod_sync_getCacheSize:", { { "sync", true } }), 0);
        ASSERT_TRUE(base::FileUtils::writeAtomically(caches + "/more.bin", std::string(200000, 'm')));
        // The third file brings the total to 600,000 bytes. Past the limit the full size is given,
        // not just the part above it.
        EXPECT_EQ(call("jsmethod_sync_getCacheSize:", { { "sync", true } }), 600000);
        call("jsmethod_sync_getCacheSize:", base::Value::object());
        ASSERT_TRUE(page->waitForAnswers(1));
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "size", 600000 } }));

        // Two days old: gone after a one-day threshold; the folders and the new files stay.
        struct utimbuf old { };
        // Both times are set back by 2 * 24 * 3600 = 172,800 seconds, twice the one-day threshold
        // of 86,400, so the file's age is well clear of the boundary.
        old.actime = old.modtime = ::time(nullptr) - 2 * 24 * 3600;
        ASSERT_EQ(::utime((caches + "/deep/old.bin").c_str(), &old), 0);
        call("jsmethod_clearCache:", { { "timeThreshold", 1 } });
        ASSERT_TRUE(page->waitForAnswers(2));
        EXPECT_EQ(lastAnswer().ret, base::Value::object());
        EXPECT_FALSE(base::FileUtils::exists(caches + "/deep/old.bin"));
        EXPECT_TRUE(base::FileUtils::exists(caches + "/deep/er/new.bin"));
        EXPECT_TRUE(base::FileUtils::exists(caches + "/more.bin"));
        // Without a threshold age does not matter: more.bin was written moments ago and still
        // goes.
        call("jsmethod_clearCache:", base::Value::object());
        ASSERT_TRUE(page->waitForAnswers(3));
        EXPECT_FALSE(base::FileUtils::exists(caches + "/more.bin"));
        EXPECT_TRUE(base::FileUtils::isDirectory(caches + "/deep/er"));

        EXPECT_GT(call("jsmethod_sync_getTotalSpace:", { { "sync", true } }).get<int64_t>(), 0);
        // Free space may be 0 on a full disk, whereas the total must be above 0.
        EXPECT_GE(call("jsmethod_sync_getFreeDiskSpace:", { { "sync", true } }).get<int64_t>(), 0);
    }

    // The storage calls of the mini-program facade: per domain, answered after the change.
    TEST_F(KIVDataTest, StorageKeepsDomainsApart)
    {
        auto storage = kiv->storageOperation();
        // Builds a context of the fixture's page and kiv object, since these storage methods are
        // called directly and not through a selector.
        auto ctx = [&](base::Value param) { return page->context(kiv, "storage", std::move(param)); };
        storage->setStorage(ctx({ { "key", "user" }, { "data", { { "name", "Ann" } } } }));
        EXPECT_EQ(lastAnswer().ret, base::Value::object());
        EXPECT_EQ(*storage->getStorageSync(ctx({ { "key", "user" } })).value(),
            (base::Value { { "name", "Ann" } }));
        // The same key in a named domain finds nothing, because the value was stored without one.
        EXPECT_TRUE(storage->getStorageSync(ctx({ { "key", "user" }, { "domain", "other" } })).isNone());
        storage->getStorage(ctx({ { "key", "nothing" } }));
        // A missing key is answered as a failure: no ret at all, and an error that is an empty
        // object.
        EXPECT_FALSE(lastAnswer().ret);
        EXPECT_EQ(lastAnswer().err, base::Value::object());

        base::Value info = storage->getStorageInfoSync(ctx(base::Value::object()));
        EXPECT_EQ(info["keys"], (base::Value { "user" }));
        EXPECT_EQ(info["limitSize"], 10240);
        // A domain that was never written to is not an error; it reports no keys and the same
        // limit.
        EXPECT_EQ(storage->getStorageInfoSync(ctx({ { "domain", "empty" } })),
            (base::Value { { "keys", base::Value::array() }, { "currentSize", 0 }, { "limitSize", 10240 } }));

        // Stored in another domain first, so that the clearing below can be seen to touch only the
        // domain used when none is named.
        storage->setStorageSync(ctx({ { "key", "k" }, { "data", 1 }, { "domain", "other" } }));
        storage->clearStorage(ctx(base::Value::object()));
        EXPECT_EQ(lastAnswer().ret, base::Value::object());
        EXPECT_TRUE(storage->getStorageSync(ctx({ { "key", "user" } })).isNone());
        EXPECT_EQ(*storage->getStorageSync(ctx({ { "key", "k" }, { "domain", "other" } })).value(), 1);
        storage->removeStorage(ctx({ { "key", "k" }, { "domain", "other" } }));
        EXPECT_TRUE(storage->getStorageSync(ctx({ { "key", "k" }, { "domain", "other" } })).isNone());
        // The stores live in a shared manager, not in the fixture, and the fixture gives every
        // test the same widget id, so they are dropped by that id.
        XQStorageManager::sharedManager().dropStoresOfWidget("A0000000000077");
    }

    // pageDown on 500 of 1,200 points scrolls to 500, then to 700, then answers false; pageUp
    // from 30 goes to the top.
    TEST_F(KIVDataTest, PageScrollingMovesByTheVisibleHeight)
    {
        auto scroll = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 320, 500 });
        // With 1,200 points of content in a 500-point view the largest offset is 1200 - 500 = 700.
        scroll->setContentSize(ui::Size { 320, 1200 });
        page->setScrollView(scroll);
        base::Value down { { "animate", false } };
        // The first step goes from 0 to 500. The second would reach 1,000 and is held at 700, yet
        // still counts as scrolled because the offset changed.
        for (double expected : { 500.0, 700.0 }) {
            call("jsmethod_pageDown:", down);
            EXPECT_EQ(lastAnswer().ret, (base::Value { { "scrolled", true } }));
            EXPECT_EQ(scroll->contentOffset().y, expected);
        }
        call("jsmethod_pageDown:", down);
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "scrolled", false } }));
        EXPECT_EQ(scroll->contentOffset().y, 700);

        // The last argument asks for the far end: from 0 it gives 700 at once, where one page down
        // would give 500.
        EXPECT_EQ(XQKIV::pageDownOffset(0, 500, 1200, true), 700);
        // 30 - 500 = -470 is held at 0; from 900 the same step gives 400, and with the last
        // argument true it goes straight to 0.
        EXPECT_EQ(XQKIV::pageUpOffset(30, 500, false), 0);
        EXPECT_EQ(XQKIV::pageUpOffset(900, 500, false), 400);
        EXPECT_EQ(XQKIV::pageUpOffset(900, 500, true), 0);
        // Already at the top there is nothing to scroll, so the result tests as false, which
        // matches the "scrolled" false of the last call below.
        EXPECT_FALSE(XQKIV::pageUpOffset(0, 500, false));
        // The view stands at 700, where one page up would stop at 200; "top" takes it to 0 in a
        // single call.
        call("jsmethod_pageUp:", { { "animate", false }, { "top", true } });
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "scrolled", true } }));
        EXPECT_EQ(scroll->contentOffset().y, 0);
        call("jsmethod_pageUp:", down);
        EXPECT_EQ(lastAnswer().ret, (base::Value { { "scrolled", false } }));
    }

    // The element id reaches the page as a string literal: a quote in it cannot end the string.
    TEST_F(KIVDataTest, SetFocusQuotesTheElementId)
    {
        // The text "false" is read as false and gives blur(), while the boolean true in the next
        // call gives focus().
        call("jsmethod_setFocus:", { { "focus", "false" }, { "inputId", "a" } });
        call("jsmethod_setFocus:", { { "focus", true }, { "inputId", "x');alert('owned" } });
        // Without "focus" no script is run, which is why only two are expected after three calls.
        call("jsmethod_setFocus:", { { "inputId", "a" } });
        ASSERT_EQ(page->scripts().size(), 2u);
        EXPECT_EQ(
            page->scripts()[0], "var aInput = document.getElementById(\"a\");if(aInput){aInput.blur();}");
        // The id sits inside double quotes, so its single quote and parenthesis stay plain
        // characters of the string.
        EXPECT_EQ(page->scripts()[1],
            "var aInput = document.getElementById(\"x');alert('owned\");if(aInput){aInput.focus();}");
        EXPECT_EQ(XQKIV::focusScript("q\"\\</script>", true),
            "var aInput = document.getElementById(\"q\\\"\\\\</script>\");if(aInput){aInput.focus();}");
    }

} // namespace
} // namespace kivobject

namespace kivobject {
namespace {

    // A ".qnt" page's ".json" configuration gives the window its title, background and hidden
    // navigation bar, unless the call says otherwise; an ".html" page reads none.
    TEST_F(KIVDataTest, PageConfigurationFileGivesWindowAttributes)
    {
        ASSERT_TRUE(base::FileUtils::createDirectory(folder.file("pages")));
        // Only the configuration is written; there is no list.qnt, so the attributes are worked
        // out without the page file itself.
        ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file("pages/list.json"),
            R"({"navigationBarTitleText": "List", "navigationStyle": "custom", "backgroundColor": "#eee",
                "navigationBarBackgroundColor": "#123456", "navigationBarTextStyle": "white", "extra": 1})"));
        // Holds a title on purpose: if an ".html" page did read its configuration, the title would
        // show up in the last block.
        ASSERT_TRUE(
            base::FileUtils::writeAtomically(folder.file("pages/plain.json"), R"({"title": "never"})"));
        auto attributes = [&](base::Value param) {
            return XQKIVWindowOperation::getWindowAttribute(
                page->context(kiv, "navigateTo", std::move(param)));
        };
        base::Value qnt = attributes({ { "url", "pages/list.qnt" } });
        EXPECT_EQ(qnt["title"], "List");
        EXPECT_EQ(qnt["bgColor"], "#eee");
        // "navigationStyle" with the value "custom" turns into a hidden navigation bar, while a
        // key with no mapping, such as "extra", is passed through unchanged.
        EXPECT_EQ(qnt["hideNavigationBar"], true);
        EXPECT_EQ(qnt["extra"], 1);
        EXPECT_EQ(qnt["navigationBar"], (base::Value { { "background", "#123456" }, { "color", "white" } }));
        // The call gave no name, so one is filled in; its text is not fixed, only that it is not
        // empty.
        EXPECT_TRUE(qnt["name"].is_string() && !qnt["name"].get<std::string>().empty());

        // A URL without an extension reads the same configuration as ".qnt".
        base::Value given = attributes({ { "url", "pages/list" }, { "title", "Mine" },
            { "hideNavigationBar", false }, { "name", "w" }, { "navigationBar", { { "color", "black" } } } });
        EXPECT_EQ(given["title"], "Mine");
        EXPECT_EQ(given["hideNavigationBar"], false);
        EXPECT_EQ(given["name"], "w");
        // The navigation bar is merged key by key: the colour comes from the call, and the
        // background it left out still comes from the file.
        EXPECT_EQ(
            given["navigationBar"], (base::Value { { "background", "#123456" }, { "color", "black" } }));

        base::Value html = attributes({ { "url", "pages/plain.html" } });
        EXPECT_FALSE(html.contains("title"));
        EXPECT_FALSE(html.contains("hideNavigationBar"));
        // The navigation bar entry is present even with nothing to put in it, as an empty object.
        EXPECT_EQ(html["navigationBar"], base::Value::object());
    }

} // namespace
} // namespace kivobject
