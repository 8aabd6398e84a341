/*
 * Checks how an APP folder becomes a bundle the engine can run. The fixture lays out a widget,
 * engine scripts and engine resources in its own directory, and the tests pass folders to
 * ShellBundle::prepare, which gives back either a bundle object or an error text. A plain widget,
 * or an application lacking the engine scripts, gets a transient bundle whose path disappears with
 * the object, while an application that has the scripts runs in place. Folders that can't be used
 * are refused, but a config.xml that is present and unreadable still yields a bundle, with the
 * reason kept in configProblem().
 */
#include "apps/xqshell/ShellBundle.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Value.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using base::FileUtils::joinPath;

namespace {

constexpr const char* widgetConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="A6000000000042" version="2.1.0">
    <name>Shell Test Widget</name>
    <content src="index.html"/>
</widget>
)";

// A widget folder, engine scripts and resources in a fresh directory.
class ShellBundleTest : public testing::Test {
protected:
    // Runs anew for each test, as gtest builds a fresh fixture object each time. The script text
    // is a filler: the tests look at whether these files exist, not at what they hold.
    void SetUp() override
    {
        write("widget/config.xml", widgetConfig);
        write("widget/index.html", "<p>hello</p>");
        for (const char* script : { "base.js", "kiv.js", "tapmode.js" })
            write(std::string("scripts/") + script, "enciphered");
        write("resources/Engine.bundle/Info.json", R"({"CFBundleIdentifier": "com.xq.engine.resources"})");
        write("resources/Engine.bundle/en.lproj/EngineLocalizable.json", "{}");
        write("resources/profiles/phone-test.json", "{}");
        // The second path is Engine.bundle itself, not the folder around it. The profiles folder
        // lies beside Engine.bundle here, yet is expected inside the prepared one.
        resources = { directory.file("scripts"), directory.file("resources/Engine.bundle") };
    }

    // Creates missing parent folders first, so a test can name a nested path directly. A failed
    // ASSERT_TRUE leaves this helper, not the test that called it.
    void write(const std::string& relative, const std::string& text)
    {
        std::string path = directory.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, text));
    }

    // For cases that should succeed. A refusal is recorded with its error text and gives null, so
    // callers assert on the pointer before using it.
    std::unique_ptr<ShellBundle> prepare(const std::string& app)
    {
        auto bundle = ShellBundle::prepare(app, resources);
        EXPECT_TRUE(bundle) << bundle.error();
        return bundle ? std::move(*bundle) : nullptr;
    }

    // For cases that should be refused: hands back the error text to be searched. The engine
    // resources are a parameter so that a test can point one of them at a missing folder.
    std::string problem(const std::string& app, const EngineResources& with)
    {
        auto bundle = ShellBundle::prepare(app, with);
        EXPECT_FALSE(bundle) << app;
        return bundle.error();
    }

    xqtest::TemporaryDirectory directory;
    EngineResources resources;
};

TEST_F(ShellBundleTest, PlainWidgetFolderIsWrappedInATransientBundle)
{
    // Declared outside the block so that the path can still be checked after the bundle object has
    // been destroyed.
    std::string path;
    {
        // The doubled slash at the end checks that such a spelling of the folder is accepted too.
        auto bundle = prepare(directory.file("widget") + "//");
        ASSERT_TRUE(bundle);
        path = bundle->path();
        EXPECT_TRUE(bundle->isTransient());
        EXPECT_NE(path, directory.file("widget"));
        EXPECT_EQ(bundle->displayName(), "Shell Test Widget");
        // The identifier is a fixed prefix followed by the widget's id from config.xml, here
        // A6000000000042.
        EXPECT_EQ(bundle->bundleIdentifier(), "com.xqshell.widget.A6000000000042");

        // Info.json from config.xml, read as the platform reads it.
        base::Bundle info(path);
        EXPECT_EQ(info.bundleIdentifier(), "com.xqshell.widget.A6000000000042");
        EXPECT_EQ(info.infoValue("CFBundleName"), "Shell Test Widget");
        EXPECT_EQ(info.infoValue("CFBundleShortVersionString"), "2.1.0");
        // widget/ is the folder itself; the engine bundle joins the resources and the scripts.
        EXPECT_EQ(bundle->widgetPath(), joinPath(path, "widget"));
        EXPECT_EQ(base::FileUtils::readText(joinPath(path, "widget/index.html")), "<p>hello</p>");
        // The list covers each source: the three scripts from scripts/, Info.json and en.lproj
        // from the resources' Engine.bundle, and the profile from the folder next to it.
        for (const char* file : { "Engine.bundle/base.js", "Engine.bundle/kiv.js", "Engine.bundle/tapmode.js",
                 "Engine.bundle/Info.json", "Engine.bundle/en.lproj/EngineLocalizable.json",
                 "Engine.bundle/profiles/phone-test.json" }) {
            SCOPED_TRACE(file);
            EXPECT_TRUE(base::FileUtils::isFile(joinPath(path, file)));
        }
        // The widget folder is left as it was.
        EXPECT_FALSE(base::FileUtils::exists(directory.file("widget/Info.json")));
        EXPECT_FALSE(base::FileUtils::exists(directory.file("widget/Engine.bundle")));
    }
    // Gone with the object; what it linked to stays.
    EXPECT_FALSE(base::FileUtils::exists(path));
    EXPECT_TRUE(base::FileUtils::isFile(directory.file("widget/index.html")));
    EXPECT_TRUE(base::FileUtils::isFile(directory.file("scripts/base.js")));
    EXPECT_TRUE(base::FileUtils::isFile(directory.file("resources/Engine.bundle/Info.json")));
}

TEST_F(ShellBundleTest, ApplicationBundlesRunAsTheyAreOrGetTheEngineFiles)
{
    // A bundle without Engine.bundle: wrapped, its own entries linked, its engine files joined.
    write("app/Info.json", R"({"CFBundleIdentifier": "com.example.app", "CFBundleName": "Example"})");
    write("app/widget/config.xml", widgetConfig);
    write("app/module.json", "[]");
    // This Engine.bundle holds a localization file but none of the three scripts, which is why the
    // application is wrapped rather than run in place. The file shares its path with one in the
    // engine resources, so the two compete below.
    write("app/Engine.bundle/en.lproj/EngineLocalizable.json", R"({"own": true})");
    {
        auto bundle = prepare(directory.file("app"));
        ASSERT_TRUE(bundle);
        EXPECT_TRUE(bundle->isTransient());
        // Identity comes from the application's own Info.json. The id in its config.xml would have
        // given com.xqshell.widget.A6000000000042 instead.
        EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
        EXPECT_EQ(bundle->displayName(), "Example");
        EXPECT_EQ(base::Bundle(bundle->path()).bundleIdentifier(), "com.example.app");
        EXPECT_EQ(base::FileUtils::readText(joinPath(bundle->path(), "module.json")), "[]");
        EXPECT_TRUE(base::FileUtils::isFile(joinPath(bundle->path(), "widget/config.xml")));
        EXPECT_TRUE(base::FileUtils::isFile(joinPath(bundle->path(), "Engine.bundle/kiv.js")));
        // The bundle's own engine files come before the resources of the same name.
        EXPECT_EQ(base::FileUtils::readText(
                      joinPath(bundle->path(), "Engine.bundle/en.lproj/EngineLocalizable.json")),
            R"({"own": true})");
    }
    EXPECT_TRUE(base::FileUtils::isFile(directory.file("app/module.json")));
    // The scripts were joined in the transient bundle, not written into the application's folder.
    EXPECT_FALSE(base::FileUtils::exists(directory.file("app/Engine.bundle/kiv.js")));

    // With the scripts in its Engine.bundle it runs in place and nothing is removed after.
    for (const char* script : { "base.js", "kiv.js", "tapmode.js" })
        write(std::string("app/Engine.bundle/") + script, "own");
    {
        // Its own scripts are enough: the build's are not asked for.
        auto bundle = ShellBundle::prepare(directory.file("app") + "/", { directory.file("nowhere"), {} });
        ASSERT_TRUE(bundle) << bundle.error();
        EXPECT_FALSE((*bundle)->isTransient());
        // The path comes back without the slash that was passed in.
        EXPECT_EQ((*bundle)->path(), directory.file("app"));
    }
    // The bundle object is gone by now. Since it was not transient, its destruction must leave the
    // application's folder alone.
    EXPECT_TRUE(base::FileUtils::isFile(directory.file("app/Info.json")));
}

TEST_F(ShellBundleTest, WhatIsNoWidgetIsRefusedAndAnUnreadableConfigurationIsLeftToTheEngine)
{
    write("file.txt", "text");
    write("empty/readme", "");
    write("broken/config.xml", "<widget id='x'><name>unclosed</widget>");
    write("blank/config.xml", "");
    write("other/config.xml", "<plist><dict/></plist>");
    write("entities/config.xml", "<!DOCTYPE w [<!ENTITY e 'x'>]><widget>&e;</widget>");
    // Valid JSON, but an array. Its widget/config.xml is good, so Info.json is the one reason left
    // for the refusal.
    write("notobject/Info.json", "[1, 2]");
    write("notobject/widget/config.xml", widgetConfig);
    // An empty object is accepted as Info.json, so this case gets as far as the missing
    // widget/config.xml.
    write("nowidget/Info.json", "{}");
    write("locked/config.xml", widgetConfig);
    write("dirconfig/readme", "");
    // A folder named config.xml exists but is no file, so it must be refused with a different
    // message from a missing one.
    fs::create_directories(directory.file("dirconfig/config.xml"));
    write("infodir/widget/config.xml", widgetConfig);
    fs::create_directories(directory.file("infodir/Info.json"));

    // The message is a part of the expected error, so the wording around it may change freely.
    struct Case {
        std::string app;
        std::string message;
    };
    std::vector<Case> cases = {
        { "", "no APP given" },
        { directory.file("missing"), "does not exist" },
        { directory.file("file.txt"), "is not a directory" },
        { directory.file("empty"), "neither an application bundle" },
        { directory.file("notobject"), "Info.json is not a JSON object" },
        { directory.file("nowidget"), "widget/config.xml does not exist" },
        { directory.file("dirconfig"), "config.xml is not a file" },
        // The reason a file helper gave, with the path and the cause.
        { directory.file("infodir"),
            "cannot read " + directory.file("infodir/Info.json") + ": not a regular file" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.app);
        std::string error = problem(entry.app, resources);
        EXPECT_NE(error.find(entry.message), std::string::npos) << error;
    }

    // A widget folder whose config.xml is there but cannot be read is prepared, with the reason:
    // the engine starts and shows its configuration alert.
    std::vector<Case> unreadable = {
        { directory.file("broken"), "config.xml is not well-formed XML" },
        { directory.file("blank"), "config.xml is empty" },
        { directory.file("other"), "its root element is not <widget>" },
        { directory.file("entities"), "config.xml is not well-formed XML" },
    };
    // Unreadable: only where permissions bind (not for root).
    ASSERT_EQ(chmod(directory.file("locked/config.xml").c_str(), 0), 0);
    // Root can read the file even with mode 0, so the case would find no problem there. The
    // content is valid, which leaves the permission as the sole cause.
    if (geteuid() != 0)
        unreadable.push_back({ directory.file("locked"),
            "cannot read " + directory.file("locked/config.xml") + ": Permission denied" });
    for (const auto& entry : unreadable) {
        SCOPED_TRACE(entry.app);
        auto bundle = prepare(entry.app);
        ASSERT_TRUE(bundle);
        // Must hold before the problem is dereferenced below; an ASSERT stops the test here.
        ASSERT_TRUE(bundle->configProblem());
        EXPECT_NE(bundle->configProblem()->find(entry.message), std::string::npos)
            << *bundle->configProblem();
        // With no readable name in config.xml the folder's name stands in, such as "broken".
        EXPECT_EQ(bundle->displayName(), fs::path(entry.app).filename().string());
        // The widget is linked as it is, so the engine meets the same unreadable config.xml.
        EXPECT_TRUE(fs::is_symlink(bundle->widgetPath()));
    }
    // The counterpart: a readable config.xml leaves no problem set.
    EXPECT_FALSE(prepare(directory.file("widget"))->configProblem());

    // The engine's own files missing.
    EXPECT_NE(problem(directory.file("widget"), { directory.file("nowhere"), resources.resourcesDir })
                  .find("engine scripts (base.js, kiv.js, tapmode.js) are missing"),
        std::string::npos);
    // One directory is replaced at a time, the other staying good, so each message can be tied to
    // the part that is missing.
    EXPECT_NE(problem(directory.file("widget"), { resources.scriptsDir, directory.file("nowhere") })
                  .find("engine resources are missing"),
        std::string::npos);
}

// Uses no fixture: it looks at the real directories the build names, so it needs the engine files
// to be in place when it runs.
TEST(ShellBundleBuiltInTest, TheBuildsEngineFilesAreFound)
{
    auto builtIn = EngineResources::builtIn();
    for (const char* script : { "base.js", "kiv.js", "tapmode.js" })
        EXPECT_TRUE(base::FileUtils::isFile(joinPath(builtIn.scriptsDir, script))) << builtIn.scriptsDir;
    EXPECT_TRUE(base::FileUtils::isFile(joinPath(builtIn.resourcesDir, "Info.json"))) << builtIn.resourcesDir;
}

} // namespace
