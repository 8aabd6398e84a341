// Two widgets' pages, the main widget's and a sub-widget's, each keep their own databases and
// cache files: the same name opens each its own file, no name reaches the engine's own files, and
// a database the main widget kept where databases used to lie is still found.

#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/database/XQDatabase.h"
#include "tests/modules/ModulePageFixture.h"

#include <sqlite3.h>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

constexpr const char* subWidgetId = "B0000000000022";

class DatabaseWidgetsPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A sub-widget where the engine finds the widgets it opens.
        std::string folder = inBundle(std::string("widget/wgt/") + subWidgetId);
        ASSERT_TRUE(xqtest::writeFiles(folder,
            { { "config.xml", xqtest::widgetConfigXML(subWidgetId, "Sub", "<access origin=\"*\"/>\n") },
                { "index.html",
                    "<!DOCTYPE html><html><body><script>var ready = false;"
                    "window.kivready = function () { ready = true; };</script></body></html>" } }));
        m_subWidget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
        ASSERT_TRUE(m_subWidget);
        m_main = openPage();
        auto window = std::make_shared<xqtest::TestPageWindow>();
        m_windows.push_back(window);
        m_sub = window->openMainPage(m_subWidget, "file://" + folder + "/index.html");
        m_pages.push_back(m_sub);
        ASSERT_TRUE(m_main && m_sub);
        ASSERT_TRUE(waitForScript(*m_main, "ready"));
        ASSERT_TRUE(waitForScript(*m_sub, "ready"));
    }

    // The twin's dictionary.
    static base::Value sync(KIVWebView& page, const std::string& method, const base::Value& param)
    {
        auto text
            = evaluate(page, "JSON.stringify(kiv.require('db')." + method + "(" + base::toJSON(param) + "))");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }
    static base::Value rows(KIVWebView& page, const std::string& name, const std::string& sql)
    {
        return sync(page, "selectSqlSync", { { "name", name }, { "sql", sql } })["data"];
    }
    // [ret, err] of a kiv call with a callback.
    static base::Value kivCall(KIVWebView& page, const std::string& method, const base::Value& param)
    {
        evaluate(page,
            "window.got = undefined; kiv." + method + "(" + base::toJSON(param)
                + ", function (ret, err) { window.got = JSON.stringify([ret, err === undefined ? null : "
                  "err]); "
                  "}); 0");
        EXPECT_TRUE(waitForScript(page, "window.got !== undefined")) << method << " gave no answer";
        auto text = evaluate(page, "window.got");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }

    std::shared_ptr<XQWidget> m_subWidget;
    std::shared_ptr<KIVWebView> m_main;
    std::shared_ptr<KIVWebView> m_sub;
};

TEST_F(DatabaseWidgetsPageTest, EachWidgetOpensItsOwnDatabaseUnderAName)
{
    const base::Value opened = { { "status", true } };
    for (auto* page : { m_main.get(), m_sub.get() })
        ASSERT_EQ(sync(*page, "openDatabaseSync", { { "name", "notes" } }), opened);
    ASSERT_EQ(sync(*m_main, "executeSqlSync",
                  { { "name", "notes" }, { "sql", "CREATE TABLE t (who); INSERT INTO t VALUES ('main')" } }),
        opened);
    // The sub-widget's "notes" is another database: it has no table t until it makes one.
    EXPECT_EQ(sync(*m_sub, "selectSqlSync", { { "name", "notes" }, { "sql", "SELECT who FROM t" } }),
        (base::Value { { "status", false }, { "msg", "sql on failure" }, { "code", -3 } }));
    ASSERT_EQ(sync(*m_sub, "executeSqlSync",
                  { { "name", "notes" }, { "sql", "CREATE TABLE t (who); INSERT INTO t VALUES ('sub')" } }),
        opened);
    EXPECT_EQ(rows(*m_main, "notes", "SELECT who FROM t"), (base::Value { { { "who", "main" } } }));
    EXPECT_EQ(rows(*m_sub, "notes", "SELECT who FROM t"), (base::Value { { { "who", "sub" } } }));
    EXPECT_TRUE(base::FileUtils::isFile(XQDatabase::defaultDirectory(m_widget) + "/notes"));
    EXPECT_TRUE(base::FileUtils::isFile(XQDatabase::defaultDirectory(m_subWidget) + "/notes"));
    EXPECT_NE(XQDatabase::defaultDirectory(m_widget), XQDatabase::defaultDirectory(m_subWidget));

    // Closing it in one widget leaves the other's open.
    EXPECT_EQ(sync(*m_sub, "closeDatabaseSync", { { "name", "notes" } }), opened);
    EXPECT_EQ(sync(*m_sub, "closeDatabaseSync", { { "name", "notes" } }),
        (base::Value { { "status", false }, { "msg", "database not open" }, { "code", -1 } }));
    EXPECT_EQ(rows(*m_main, "notes", "SELECT who FROM t"), (base::Value { { { "who", "main" } } }));
    EXPECT_EQ(sync(*m_main, "closeDatabaseSync", { { "name", "notes" } }), opened);

    // The listing of the default directory shows the widget's own databases alone.
    EXPECT_EQ(sync(*m_sub, "subfileSync", base::Value::object())["files"],
        base::Value::array({ XQDatabase::defaultDirectory(m_subWidget) + "/notes" }));
}

TEST_F(DatabaseWidgetsPageTest, NoNameReachesTheEnginesOwnFiles)
{
    const std::string engineFolder = XQPathResolver::filePathInDocument("Tessaryn/SaveFile");
    const std::string preference = engineFolder + "/preference";
    ASSERT_TRUE(base::FileUtils::createDirectory(engineFolder));
    ASSERT_TRUE(base::FileUtils::writeAtomically(preference, std::string_view("engine's own")));
    const base::Value opened = { { "status", true } };
    for (auto* page : { m_main.get(), m_sub.get() }) {
        ASSERT_EQ(sync(*page, "openDatabaseSync", { { "name", "preference" } }), opened);
        EXPECT_EQ(
            sync(*page, "executeSqlSync", { { "name", "preference" }, { "sql", "CREATE TABLE x (a)" } }),
            opened);
        EXPECT_EQ(sync(*page, "closeDatabaseSync", { { "name", "preference" } }), opened);
    }
    EXPECT_EQ(base::FileUtils::readText(preference).value_or(""), "engine's own");
    // Names that climb to the engine's folder are refused as a file SQLite cannot open.
    for (const char* name : { "../SaveFile/preference", "../../Tessaryn/SaveFile/preference", "" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sync(*m_main, "openDatabaseSync", { { "name", name } })["status"], false);
    }
    EXPECT_EQ(base::FileUtils::readText(preference).value_or(""), "engine's own");
    // The engine's keys still read through kiv as they were.
    EXPECT_EQ(kivCall(*m_main, "setPrefs", { { "key", "k" }, { "value", "v" } })[1], nullptr);
    EXPECT_EQ(kivCall(*m_main, "getPrefs", { { "key", "k" } })[0], (base::Value { { "value", "v" } }));
}

TEST_F(DatabaseWidgetsPageTest, TheMainWidgetStillFindsADatabaseKeptWhereDatabasesUsedToLie)
{
    const std::string earlier = XQPathResolver::filePathInDocument("Tessaryn/SaveFile/dir/kept.db");
    ASSERT_TRUE(
        base::FileUtils::createDirectory(XQPathResolver::filePathInDocument("Tessaryn/SaveFile/dir")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(earlier.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (v); INSERT INTO t VALUES (42)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    const base::Value opened = { { "status", true } };
    ASSERT_EQ(sync(*m_main, "openDatabaseSync", { { "name", "dir/kept.db" } }), opened);
    EXPECT_EQ(rows(*m_main, "dir/kept.db", "SELECT v FROM t"), (base::Value { { { "v", 42 } } }));
    EXPECT_EQ(sync(*m_main, "executeSqlSync",
                  { { "name", "dir/kept.db" }, { "sql", "INSERT INTO t VALUES (43)" } }),
        opened);
    EXPECT_EQ(sync(*m_main, "closeDatabaseSync", { { "name", "dir/kept.db" } }), opened);
    EXPECT_FALSE(base::FileUtils::exists(XQDatabase::defaultDirectory(m_widget) + "/dir/kept.db"))
        << "kept in place, not copied";
    // The sub-widget's name is its own database.
    ASSERT_EQ(sync(*m_sub, "openDatabaseSync", { { "name", "dir/kept.db" } }), opened);
    EXPECT_EQ(
        sync(*m_sub, "selectSqlSync", { { "name", "dir/kept.db" }, { "sql", "SELECT v FROM t" } })["status"],
        false);
    EXPECT_EQ(sync(*m_sub, "closeDatabaseSync", { { "name", "dir/kept.db" } }), opened);

    // A file there that is no database (an engine's file) is never opened: the name gets a new one.
    ASSERT_TRUE(base::FileUtils::writeAtomically(
        XQPathResolver::filePathInDocument("Tessaryn/SaveFile/exceptionInfo"), std::string_view("plist")));
    ASSERT_EQ(sync(*m_main, "openDatabaseSync", { { "name", "exceptionInfo" } }), opened);
    EXPECT_EQ(
        sync(*m_main, "executeSqlSync", { { "name", "exceptionInfo" }, { "sql", "CREATE TABLE y (a)" } }),
        opened);
    EXPECT_EQ(sync(*m_main, "closeDatabaseSync", { { "name", "exceptionInfo" } }), opened);
    EXPECT_EQ(base::FileUtils::readText(XQPathResolver::filePathInDocument("Tessaryn/SaveFile/exceptionInfo"))
                  .value_or(""),
        "plist");
    EXPECT_TRUE(base::FileUtils::isFile(XQDatabase::defaultDirectory(m_widget) + "/exceptionInfo"));
}

TEST_F(DatabaseWidgetsPageTest, EachWidgetsCacheFilesAreItsOwn)
{
    auto written
        = kivCall(*m_main, "writeFile", { { "path", "cache://planted.json" }, { "data", "main's" } });
    ASSERT_EQ(written[0], (base::Value { { "status", true } })) << written.dump();
    // The sub-widget's cache:// is another folder: the main widget's file is not there.
    auto read = kivCall(*m_sub, "readFile", { { "path", "cache://planted.json" } });
    EXPECT_NE(read[0]["data"], "main's") << read.dump();
    ASSERT_EQ(kivCall(*m_sub, "writeFile", { { "path", "cache://planted.json" }, { "data", "sub's" } })[0],
        (base::Value { { "status", true } }));
    EXPECT_EQ(kivCall(*m_main, "readFile", { { "path", "cache://planted.json" } })[0],
        (base::Value { { "data", "main's" }, { "status", true } }));
    EXPECT_EQ(kivCall(*m_sub, "readFile", { { "path", "cache://planted.json" } })[0],
        (base::Value { { "data", "sub's" }, { "status", true } }));

    const std::string mainCache = XQPathResolver::appLibraryCachesPath() + "/Tessaryn/Cache";
    const std::string subCache
        = XQPathResolver::appLibraryCachesPath() + "/Tessaryn/WidgetCache/" + subWidgetId;
    EXPECT_EQ(base::FileUtils::readText(mainCache + "/planted.json").value_or(""), "main's");
    EXPECT_EQ(base::FileUtils::readText(subCache + "/planted.json").value_or(""), "sub's");
    // The sub-widget reads what the engine keeps for it in the shared download folder, writes none
    // of it, and reaches no other widget's cache folder; the main widget reaches no sub-widget's.
    EXPECT_EQ(kivCall(*m_sub, "readFile", { { "path", mainCache + "/planted.json" } })[0],
        (base::Value { { "data", "main's" }, { "status", true } }));
    EXPECT_NE(kivCall(*m_sub, "writeFile", { { "path", mainCache + "/planted.json" }, { "data", "x" } })[0],
        (base::Value { { "status", true } }));
    EXPECT_NE(kivCall(*m_main, "readFile", { { "path", subCache + "/planted.json" } })[0],
        (base::Value { { "data", "sub's" }, { "status", true } }));
    EXPECT_EQ(base::FileUtils::readText(mainCache + "/planted.json").value_or(""), "main's");
    // The page's folders as kiv tells them.
    EXPECT_EQ(evaluate(*m_sub, "kiv.cacheDir"), base::Value(subCache));
    EXPECT_EQ(evaluate(*m_main, "kiv.cacheDir"), base::Value(mainCache));
}

} // namespace
