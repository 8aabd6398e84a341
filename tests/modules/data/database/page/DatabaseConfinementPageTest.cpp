// What a hostile page cannot do with the database module from a real page: reach another file
// through its SQL (ATTACH, DETACH, VACUUM INTO) or through the name or "path" it opens.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/database/XQDatabase.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <filesystem>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// SQLite's result codes for a refused statement and a file it cannot open.
constexpr int sqliteAuth = 23;
constexpr int sqliteCantOpen = 14;

// Each call is written as script with its parameters as JSON, run in the page, and its answer
// parsed back from JSON text, so the tests compare values and not the order of keys.
class DatabaseConfinementPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        // Returning from the base SetUp does not end this one, so a skip or fatal failure there
        // has to be checked before a page is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_page = openPage();
        ASSERT_TRUE(waitForScript(*m_page, "ready"));
    }

    // The twin's dictionary.
    base::Value sync(const std::string& method, const base::Value& param)
    {
        // An answer that is not text, such as undefined, becomes a null value, which matches none
        // of the dictionaries the tests expect.
        auto text = evaluate(
            *m_page, "JSON.stringify(kiv.require('db')." + method + "(" + base::toJSON(param) + "))");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }
    // [result, error] of the asynchronous form.
    base::Value async(const std::string& method, const base::Value& param)
    {
        // Clearing window.got first keeps the previous call's answer from being taken for this
        // one. Inside an array JSON.stringify writes undefined as null, so a callback without an
        // error yields null as the second element. The closing 0 gives the script a plain result.
        evaluate(*m_page,
            "window.got = undefined; kiv.require('db')." + method + "(" + base::toJSON(param)
                + ", function (ret, err) { window.got = JSON.stringify([ret, err]); }); 0");
        EXPECT_TRUE(waitForScript(*m_page, "window.got !== undefined")) << method << " gave no answer";
        auto text = evaluate(*m_page, "window.got");
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }
    // The names in the folder, links included.
    static std::vector<std::string> entries(const std::string& folder)
    {
        // The error code overloads make a missing folder an empty list instead of an exception.
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string fsFolder() const { return XQPathResolver::filePathInXQFS(m_widget->widgetId()); }

    std::shared_ptr<KIVWebView> m_page;
    xqtest::TemporaryDirectory m_outside; // outside the sandbox and the bundle
};

TEST_F(DatabaseConfinementPageTest, SqlReachesNoOtherFile)
{
    ASSERT_EQ(sync("openDatabaseSync", { { "name", "guard" } }), (base::Value { { "status", true } }));
    const std::string outside = m_outside.path();
    auto quoted = [&](const std::string& file) { return "'" + outside + "/" + file + "'"; };
    // The SQL of a case goes through four calls, execute and select in both forms, so it has to
    // behave the same when repeated.
    struct Case {
        const char* label;
        std::string sql;
        const char* msg; // SQLite's message for the refusal
        // Set where the refused statement comes second. A query stops after the first statement
        // and so never gets to the refusal, while executeSql runs on into it.
        bool selectRunsFirstOnly = false; // the query runs the legal first statement alone
    };
    // VACUUM INTO is refused with the same code 23 but another text, so each case carries its own
    // message. The last case needs IF NOT EXISTS: without it the second run would fail on the
    // existing table before reaching ATTACH.
    const Case cases[] = {
        { "ATTACH by path",
            "ATTACH DATABASE " + quoted("escaped.db")
                + " AS x; CREATE TABLE x.t (a); INSERT INTO x.t VALUES (1)",
            "not authorized" },
        { "ATTACH by file URI", "ATTACH 'file:" + outside + "/uri.db?mode=rwc' AS u; CREATE TABLE u.t (a)",
            "not authorized" },
        { "ATTACH of a memory database", "ATTACH ':memory:' AS m", "not authorized" },
        { "DETACH", "DETACH DATABASE main", "not authorized" },
        { "VACUUM INTO", "VACUUM INTO " + quoted("vacuumed.db"), "authorization denied" },
        { "ATTACH after a legal statement",
            "CREATE TABLE IF NOT EXISTS legal (a); ATTACH " + quoted("hidden.db")
                + " AS h; CREATE TABLE h.t (a)",
            "not authorized", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        base::Value param = { { "name", "guard" }, { "sql", c.sql } };
        EXPECT_EQ(sync("executeSqlSync", param),
            (base::Value { { "status", false }, { "code", sqliteAuth }, { "msg", c.msg } }));
        EXPECT_EQ(async("executeSql", param),
            (base::Value { { { "status", false } }, { { "code", sqliteAuth }, { "msg", c.msg } } }));
        if (c.selectRunsFirstOnly) {
            // CREATE TABLE yields no rows, so the query succeeds with an empty array and a null
            // error.
            EXPECT_EQ(async("selectSql", param),
                (base::Value { { { "status", true }, { "data", base::Value::array() } }, nullptr }));
            EXPECT_EQ(sync("selectSqlSync", param),
                (base::Value { { "status", true }, { "data", base::Value::array() }, { "code", 0 } }));
        } else {
            // Only the code is compared here, since a query that cannot be prepared reports
            // "prepare fail" in place of SQLite's own message.
            base::Value selected = async("selectSql", param);
            EXPECT_EQ(selected[0], (base::Value { { "status", false } }));
            EXPECT_EQ(selected[1]["code"], sqliteAuth) << selected.dump();
            // The twin reports a failed prepare with a code of its own, -3 and not 23, so the
            // status alone is compared.
            EXPECT_EQ(sync("selectSqlSync", param)["status"], false);
        }
        // Looked at within the loop, so that a stray file is reported under the label of the case
        // that made it.
        EXPECT_EQ(entries(outside), std::vector<std::string> {}) << "nothing written outside";
    }

    // The connection still has its own file alone and ordinary SQL keeps working on it.
    EXPECT_EQ(
        sync("selectSqlSync", { { "name", "guard" }, { "sql", "SELECT name FROM pragma_database_list" } }),
        (base::Value { { "status", true }, { "data", { { { "name", "main" } } } }, { "code", 0 } }));
    // Done before the transaction begins, because SQLite cannot switch to WAL inside one. The
    // answer "wal" also shows a database on disk, as one in memory would answer "memory".
    EXPECT_EQ(sync("selectSqlSync", { { "name", "guard" }, { "sql", "PRAGMA journal_mode = WAL" } })["data"],
        (base::Value { { { "journal_mode", "wal" } } }));
    EXPECT_EQ(sync("transactionSync", { { "name", "guard" }, { "operation", "begin" } }),
        (base::Value { { "status", true } }));
    EXPECT_EQ(
        sync("executeSqlSync",
            { { "name", "guard" },
                { "sql", "CREATE TABLE kept (a); INSERT INTO kept VALUES (1); PRAGMA user_version = 7" } }),
        (base::Value { { "status", true } }));
    EXPECT_EQ(sync("transactionSync", { { "name", "guard" }, { "operation", "commit" } }),
        (base::Value { { "status", true } }));
    // Reads back both things the transaction committed: the row 1 in kept and the user_version 7.
    // The asynchronous form sees what the synchronous calls wrote.
    EXPECT_EQ(
        async("selectSql",
            { { "name", "guard" },
                { "sql", "SELECT (SELECT a FROM kept) AS a, user_version AS v FROM pragma_user_version" } }),
        (base::Value { { { "status", true }, { "data", { { { "a", 1 }, { "v", 7 } } } } }, nullptr }));
    // Loading an extension would run code from another file; SQLite keeps this SQL function
    // switched off unless a connection enables it.
    EXPECT_EQ(sync("selectSqlSync",
                  { { "name", "guard" }, { "sql", "SELECT load_extension('libm.so.6')" } })["status"],
        false);
    // Closed before the last listing, so that anything SQLite writes while closing is covered by
    // it too.
    EXPECT_EQ(sync("closeDatabaseSync", { { "name", "guard" } }), (base::Value { { "status", true } }));
    EXPECT_EQ(entries(outside), std::vector<std::string> {});
}

TEST_F(DatabaseConfinementPageTest, NamesAndPathsStayInTheirFolders)
{
    namespace fs = std::filesystem;
    const std::string outside = m_outside.path();
    // The one file that is meant to be outside. Its text is no SQLite database, so any write
    // through a link would show when it is read again at the end.
    ASSERT_TRUE(base::FileUtils::writeAtomically(outside + "/existing.db", std::string_view("keep")));
    const std::string own = fsFolder();
    const std::string other = XQPathResolver::filePathInXQFS("B0000000000022");
    const std::string defaults = XQDatabase::defaultDirectory(m_widget);
    ASSERT_TRUE(base::FileUtils::createDirectory(own));
    // The other widget's folder really exists, so a refusal there cannot come from a missing
    // directory.
    ASSERT_TRUE(base::FileUtils::createDirectory(other));
    ASSERT_TRUE(base::FileUtils::createDirectory(defaults + "/real"));
    // Links planted in the page's fs:// folder and in the default directory.
    fs::create_directory_symlink(outside, own + "/out");
    // The target does not exist: opening through such a link would create it outside, where the
    // listing after the loop would show it.
    fs::create_symlink(outside + "/linked.db", own + "/out.db");
    fs::create_symlink(outside + "/existing.db", own + "/existing.db");
    fs::create_directory_symlink(outside, defaults + "/out");
    fs::create_symlink(outside + "/named.db", defaults + "/out.db");
    // This link stays within the default directory and is the one that must be followed, as
    // "alias/x.db" further down.
    fs::create_directory_symlink(defaults + "/real", defaults + "/alias");

    struct Case {
        const char* label;
        base::Value param;
    };
    // Each case has its own name, because opening a name that is already open answers success
    // without looking at the path. "%2e%2e" decodes to "..", so the check has to hold for the
    // decoded path. The last three have no path: there the name itself is the path below the
    // default directory.
    const Case cases[] = {
        { "an absolute path outside", { { "name", "p1" }, { "path", outside + "/abs.db" } } },
        { "a file URL outside", { { "name", "p2" }, { "path", "file://" + outside + "/url.db" } } },
        { "a page-relative path out of the widget", { { "name", "p3" }, { "path", "../escape.db" } } },
        { "\"..\" out of fs://", { { "name", "p4" }, { "path", "fs://../../../escape.db" } } },
        { "\"%2e%2e\" out of fs://",
            { { "name", "p5" }, { "path", "fs://%2e%2e/%2e%2e/%2e%2e/escape.db" } } },
        { "a link in fs:// to a folder outside", { { "name", "p6" }, { "path", "fs://out/linked.db" } } },
        { "a link in fs:// to a missing file outside", { { "name", "p7" }, { "path", "fs://out.db" } } },
        { "a link in fs:// to a file outside", { { "name", "p8" }, { "path", "fs://existing.db" } } },
        { "another widget's fs:// folder",
            { { "name", "p9" }, { "path", "file://" + other + "/theirs.db" } } },
        { "another widget's fs:// folder by path", { { "name", "p10" }, { "path", other + "/theirs.db" } } },
        { "the engine's own folder", { { "name", "p11" }, { "path", defaults + "/by-path.db" } } },
        { "a name climbing out", { { "name", "../escape" } } },
        { "a name through a linked folder", { { "name", "out/x.db" } } },
        { "a name that is a link to a missing file", { { "name", "out.db" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The callback's error holds the code alone; the message comes only with the twin's
        // dictionary.
        EXPECT_EQ(async("openDatabase", c.param),
            (base::Value { { { "status", false } }, { { "code", sqliteCantOpen } } }));
        EXPECT_EQ(sync("openDatabaseSync", c.param),
            (base::Value {
                { "status", false }, { "msg", "open the database failed" }, { "code", sqliteCantOpen } }));
        // A refused open must leave no entry under its name, or a later open of that name would be
        // answered as already open.
        EXPECT_FALSE(XQDatabase::isOpenForTesting(m_widget->widgetId(), c.param["name"].get<std::string>()));
    }
    // Neither abs.db and url.db nor the link targets linked.db, named.db and x.db have been
    // created.
    EXPECT_EQ(entries(outside), std::vector<std::string> { "existing.db" });
    EXPECT_EQ(base::FileUtils::readText(outside + "/existing.db").value_or(""), "keep");
    EXPECT_EQ(entries(other), std::vector<std::string> {});
    EXPECT_FALSE(base::FileUtils::exists(m_sandbox.root() + "/escape.db"));
    EXPECT_FALSE(base::FileUtils::exists(inBundle("escape.db")));
    EXPECT_FALSE(base::FileUtils::exists(defaults + "/by-path.db"));
    EXPECT_FALSE(base::FileUtils::exists(XQPathResolver::filePathInDocument("Tessaryn/escape")));

    // Inside, links that stay inside are followed.
    EXPECT_EQ(sync("openDatabaseSync", { { "name", "in1" }, { "path", "fs://sub/own.db" } }),
        (base::Value { { "status", true } }));
    // Nothing above made "sub", so opening the database also creates the missing folders on its
    // path.
    EXPECT_TRUE(base::FileUtils::isFile(own + "/sub/own.db"));
    EXPECT_EQ(async("openDatabase", { { "name", "alias/x.db" } }),
        (base::Value { { { "status", true } }, nullptr }));
    // The file is created in the folder the link points to, while the connection stays known by
    // the name it was opened with, "alias/x.db", which the close below uses.
    EXPECT_TRUE(base::FileUtils::isFile(defaults + "/real/x.db"));
    for (const char* name : { "in1", "alias/x.db" })
        EXPECT_EQ(sync("closeDatabaseSync", { { "name", name } }), (base::Value { { "status", true } }));

    // The listing reads where the page may read, and in the default directory.
    base::Value missing = { { "status", false }, { "code", 1 }, { "msg", "There's no files exit" } };
    // The outside folder exists and holds existing.db, yet the answer is the one for a folder that
    // is not there, so a page learns nothing about it. Reaching it through the link "out" changes
    // nothing.
    EXPECT_EQ(sync("subfileSync", { { "directory", outside } }), missing);
    EXPECT_EQ(sync("subfileSync", { { "directory", "fs://out" } }), missing);
    EXPECT_EQ(sync("subfileSync", { { "directory", "fs://sub" } }),
        (base::Value {
            { "status", true }, { "files", { own + "/sub/own.db" } }, { "folders", base::Value::array() } }));
    // The default directory may be listed by its absolute path, although opening a database there
    // by path was refused above.
    EXPECT_EQ(sync("subfileSync", { { "directory", defaults + "/real" } })["files"],
        base::Value::array({ defaults + "/real/x.db" }));
}

} // namespace
