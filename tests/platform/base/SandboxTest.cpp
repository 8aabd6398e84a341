/*
 * Exercises the sandbox and the bundle on real directories that the tests make for themselves. A
 * SandboxScope supplies the current root and bundle, so the static Sandbox calls and
 * Bundle::main() answer from it, while the test of missing and corrupt information builds Bundle
 * objects on a plain temporary directory. The current root and the environment belong to the whole
 * process, so a scope is declared before either is changed.
 */
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using base::Bundle;
using base::Sandbox;
using base::Value;
namespace files = base::FileUtils;

namespace {

TEST(Sandbox, SetRootCreatesTheContainerDirectories)
{
    xqtest::SandboxScope scope;
    xqtest::TemporaryDirectory directory;
    std::string root = directory.file("deep/root");
    // The argument ends in a slash and the stored root must not: a kept slash would show up as a
    // doubled one in every path compared below.
    ASSERT_TRUE(Sandbox::setRoot(root + "/"));

    const Sandbox& sandbox = Sandbox::current();
    EXPECT_EQ(sandbox.rootPath(), root);
    EXPECT_EQ(sandbox.documentsPath(), root + "/Documents");
    EXPECT_EQ(sandbox.libraryPath(), root + "/Library");
    EXPECT_EQ(sandbox.cachesPath(), root + "/Library/Caches");
    EXPECT_EQ(sandbox.preferencesPath(), root + "/Library/Preferences");
    EXPECT_EQ(sandbox.tmpPath(), root + "/tmp");
    for (const auto& path :
        { sandbox.documentsPath(), sandbox.libraryPath(), sandbox.cachesPath(), sandbox.tmpPath() })
        EXPECT_TRUE(files::isDirectory(path)) << path;
}

TEST(Sandbox, ARootThatCannotBeMadeLeavesTheRootUnchanged)
{
    xqtest::SandboxScope scope;
    // A regular file cannot hold children, so creating a root below it has to fail. Both refused
    // calls must leave the scope's root as the current one.
    ASSERT_TRUE(files::writeAtomically(scope.root() + "/Documents/file", "x"));
    EXPECT_FALSE(Sandbox::setRoot(scope.root() + "/Documents/file/root"));
    EXPECT_FALSE(Sandbox::setRoot(""));
    EXPECT_EQ(Sandbox::current().rootPath(), scope.root());
}

TEST(Sandbox, DefaultRootFollowsXdgDataHomeAndTheBundleIdentifier)
{
    xqtest::SandboxScope scope { "com.example.app" };
    const char* saved = std::getenv("XDG_DATA_HOME");
    // setenv may invalidate the text getenv returned, so the old value is copied before the
    // change. nullopt records that the variable was not set, which differs from set but empty.
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(Sandbox::defaultRootPath(), "/data/home/xqshell/com.example.app");
    // The slash becomes an underscore, so the identifier stays one directory name below xqshell
    // and cannot climb out of it with "..".
    scope.setInfo(Value { { "CFBundleIdentifier", "../escape" } });
    EXPECT_EQ(Sandbox::defaultRootPath(), "/data/home/xqshell/.._escape");
    // The expectations above are non-fatal, so a failed one still reaches this restore and later
    // tests see the environment unchanged.
    if (previous)
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(Bundle, InformationKeysAndResources)
{
    xqtest::SandboxScope scope;
    scope.setInfo(Value { { "CFBundleIdentifier", "com.xq.demo" }, { "CFBundleShortVersionString", "1.2" },
        { "UIRequiredDeviceCapabilities", Value::array({ "arm64" }) } });
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.bundlePath(), scope.bundlePath());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.xq.demo");
    EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), "1.2");
    EXPECT_EQ(bundle.infoValue("UIRequiredDeviceCapabilities"), Value::array({ "arm64" }));
    EXPECT_TRUE(bundle.infoValue("missing").is_null());

    ASSERT_TRUE(files::createDirectory(scope.bundlePath() + "/widget"));
    ASSERT_TRUE(files::writeAtomically(scope.bundlePath() + "/widget/index.html", "<p>"));
    ASSERT_TRUE(files::writeAtomically(scope.bundlePath() + "/module.json", "[]"));
    struct Case {
        const char* name;
        const char* type;
        const char* directory;
        std::optional<std::string> found;
    };
    // The type may come with or without its dot, or be part of the name, and a directory counts as
    // a resource too. Subdirectories are not searched: "index" is found when "widget" is named and
    // not without it. Names or directories with "..", absolute paths and an empty name find
    // nothing.
    const std::vector<Case> cases = {
        { "module", "json", "", scope.bundlePath() + "/module.json" },
        { "module.json", "", "", scope.bundlePath() + "/module.json" },
        { "index", ".html", "widget", scope.bundlePath() + "/widget/index.html" },
        { "widget", "", "", scope.bundlePath() + "/widget" },
        { "index", "html", "", std::nullopt },
        { "missing", "json", "", std::nullopt },
        { "../bundle/module", "json", "", std::nullopt },
        { "module", "json", "../bundle", std::nullopt },
        { "/etc/passwd", "", "", std::nullopt },
        { "", "json", "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " | " + c.name + " | " + c.type);
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.directory), c.found);
    }
}

TEST(Bundle, AMissingOrCorruptInfoFileGivesNoKeys)
{
    xqtest::TemporaryDirectory directory;
    EXPECT_EQ(Bundle(directory.path()).infoDictionary(), Value::object());
    // An object cut short, valid JSON that is not an object, and an empty file must all read like
    // a file that is not there.
    for (const char* corrupt : { "{", "[\"CFBundleIdentifier\"]", "" }) {
        ASSERT_TRUE(files::writeAtomically(directory.file("Info.json"), corrupt));
        Bundle bundle(directory.path() + "/");
        EXPECT_EQ(bundle.bundlePath(), directory.path());
        EXPECT_EQ(bundle.infoDictionary(), Value::object()) << corrupt;
        EXPECT_EQ(bundle.bundleIdentifier(), "");
    }
    // The file is a valid object this time, but the identifier is a number, and the accessor
    // answers text only.
    ASSERT_TRUE(files::writeAtomically(directory.file("Info.json"), "{\"CFBundleIdentifier\": 5}"));
    EXPECT_EQ(Bundle(directory.path()).bundleIdentifier(), "") << "not text";
}

} // namespace
