// Bridge calls of a real native page (its script in the page's JavaScript context, calling
// `_executeModuleMethod`): texts cut inside a surrogate pair, and messages that cannot be read.

#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"

#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

namespace {

class NativePageCallTest : public xqtest::NativeWindowPageTest { };

TEST_F(NativePageCallTest, LoneSurrogatesReachModulesAsReplacementCharacters)
{
    openNativePage("window.lone = '\\uD83D\\uDE00'.slice(0, 1);");
    EXPECT_EQ(eval("kiv.setPrefs({ key: 'cut', value: lone + 'x', sync: true })"), true);
    EXPECT_EQ(eval("kiv.getPrefs({ key: 'cut', sync: true })"), "\uFFFDx");
    eval("window.answers = 0; kiv.getPrefs({ key: 'cut', extra: lone }, function (ret) { ++answers; "
         "window.pref = ret; })");
    ASSERT_TRUE(until([&] { return eval("window.pref !== undefined") == true; }));
    eval("kiv.getPrefs({ key: 'cut', sync: true })");
    base::RunLoop::main().drain();
    EXPECT_EQ(eval("answers"), 1);
    EXPECT_EQ(eval("pref.value"), "\uFFFDx");
}

// A message nested past what converts is answered once with the error; a synchronous one
// returns nothing; the page goes on calling.
TEST_F(NativePageCallTest, AnUnreadableMessageIsAnsweredOnceWithItsError)
{
    openNativePage("window.deep = {}; for (var i = 0, at = deep; i < 5000; ++i) { at.d = {}; at = at.d; }");
    eval("window.errors = []; kiv.setPrefs({ key: 'deep', value: deep }, function (ret, err) { "
         "errors.push(err); })");
    ASSERT_TRUE(until([&] { return eval("errors.length >= 1") == true; }));
    EXPECT_EQ(eval("kiv.setPrefs({ key: 'deep', value: deep, sync: true }) === undefined"), true);
    base::RunLoop::main().drain();
    EXPECT_EQ(eval("errors.length"), 1);
    EXPECT_EQ(eval("JSON.stringify(errors[0])"),
        R"({"code":1,"msg":"The message of the call kiv.setPrefs could not be read: it nests deeper than 256 levels."})");
    EXPECT_EQ(eval("kiv.setPrefs({ key: 'after', value: 1, sync: true })"), true);
    EXPECT_EQ(eval("kiv.getPrefs({ key: 'deep', sync: true })"), "") << "nothing was stored";
}

} // namespace
