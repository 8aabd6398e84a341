// The database module on real SQLite files, called as the bridge calls it from two recording
// pages that share the process's open databases.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "modules/data/database/XQDatabase.h"
#include "platform/base/FileUtils.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using moduletest::call;

// Both modules serve one widget but sit on separate pages, so a connection opened through m_dbA
// can be reached from m_dbB by name. A Sync selector answers with the return value of call; the
// other form answers through the replies its page records, which async waits for.
class DatabaseTest : public testing::Test {
protected:
    DatabaseTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000009");
        m_pageA = moduletest::ModuleTestPage::create(m_widget);
        m_pageB = moduletest::ModuleTestPage::create(m_widget);
        m_dbA = moduletest::makeModule<XQDatabase>("XQDatabase", m_pageA);
        m_dbB = moduletest::makeModule<XQDatabase>("XQDatabase", m_pageB);
    }
    // The answer comes back on the main loop: the loop runs until it arrives.
    moduletest::Reply async(
        XQDatabase& db, moduletest::ModuleTestPage& page, const std::string& selector, base::Value param)
    {
        // Taken before the call, so an earlier reply is not mistaken for this one: with three
        // replies already recorded, the wait is for a count above 3 and then for reply number 4.
        size_t before = page.replyCount();
        // The callback id is what makes the module answer. It can be the same each time because
        // replies are told apart by count, and param is this function's own copy, so a caller can
        // pass the same dictionary on to the Sync twin without the id.
        param["cbId"] = 1;
        call(db, selector, std::move(param));
        // An ASSERT cannot be used in a function that returns a value. After a timeout the empty
        // Reply below is returned, so the caller's own comparison fails instead of reading a
        // missing answer.
        EXPECT_TRUE(xqtest::waitFor([&] { return page.replyCount() > before; }))
            << selector << " gave no answer";
        return page.waitForReply(before + 1).value_or(moduletest::Reply {});
    }
    moduletest::Reply asyncA(const std::string& selector, base::Value param)
    {
        return async(*m_dbA, *m_pageA, selector, std::move(param));
    }

    // Declared first because the widget is built from its root; members are destroyed in reverse,
    // so the sandbox also outlasts the modules and pages that use it.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_pageA;
    std::shared_ptr<moduletest::ModuleTestPage> m_pageB;
    std::shared_ptr<XQDatabase> m_dbA;
    std::shared_ptr<XQDatabase> m_dbB;
};

TEST_F(DatabaseTest, PagesShareADatabaseByName)
{
    ASSERT_TRUE(m_dbA && m_dbB);
    // The slash in the name makes a folder: the file becomes "db" inside "dir" under the default
    // directory, while later calls use the whole "dir/db" as the key.
    auto opened = asyncA("openDatabase:", { { "name", "dir/db" } });
    EXPECT_EQ(opened.ret, (base::Value { { "status", true } }));
    EXPECT_TRUE(opened.final);
    EXPECT_TRUE(base::FileUtils::isFile(XQDatabase::defaultDirectory(m_widget) + "/dir/db"));
    EXPECT_EQ(call(*m_dbA, "openDatabaseSync:", { { "name", "dir/db" }, { "path", "fs://other.db" } }),
        (base::Value { { "status", true } }))
        << "a second open keeps the first connection";

    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: it would turn
    // into 9007199254740992. The columns cover SQLite's storage classes, with an empty text and an
    // empty blob in the second row.
    auto executed = asyncA("executeSql:",
        { { "name", "dir/db" },
            { "sql",
                "CREATE TABLE t (i INTEGER, r REAL, s TEXT, n, b BLOB);"
                "INSERT INTO t VALUES (9007199254740993, 2.5, 'héllo', NULL, x'00ff');"
                "INSERT INTO t VALUES (-1, 0.125, '', NULL, x'');" } });
    EXPECT_EQ(executed.ret, (base::Value { { "status", true } }));
    // NULL and blobs both come back as an empty string, even x'00ff' with its two bytes, so a page
    // cannot tell them from empty text.
    base::Value rows = base::Value::array();
    rows.push_back(
        { { "i", int64_t(9007199254740993) }, { "r", 2.5 }, { "s", "héllo" }, { "n", "" }, { "b", "" } });
    rows.push_back({ { "i", -1 }, { "r", 0.125 }, { "s", "" }, { "n", "" }, { "b", "" } });
    // Only the first statement of a query runs: the trailing SELECT 1 adds no row to data. The
    // order by rowid keeps the rows in the order they were inserted.
    auto selected = asyncA(
        "selectSql:", { { "name", "dir/db" }, { "sql", "SELECT * FROM t ORDER BY rowid; SELECT 1" } });
    EXPECT_EQ(selected.ret, (base::Value { { "status", true }, { "data", rows } }));
    // The type is checked besides the value, since a large integer that had passed through a
    // double would have lost its last digit.
    EXPECT_TRUE(selected.ret->at("data")[0]["i"].is_number_integer());
    EXPECT_TRUE(selected.ret->at("data")[0]["r"].is_number_float());

    // A rolled-back transaction leaves the data as it was.
    EXPECT_EQ(asyncA("transaction:", { { "name", "dir/db" }, { "operation", "BEGIN" } }).ret,
        (base::Value { { "status", true } }));
    // The delete is sent by the asynchronous form and undone by the synchronous one, so both must
    // work on the same connection. The operation is accepted in capitals and in small letters.
    EXPECT_EQ(asyncA("executeSql:", { { "name", "dir/db" }, { "sql", "DELETE FROM t" } }).ret,
        (base::Value { { "status", true } }));
    EXPECT_EQ(call(*m_dbA, "transactionSync:", { { "name", "dir/db" }, { "operation", "rollback" } }),
        (base::Value { { "status", true } }));

    // Page B reaches it by name, closes it, and page A finds it gone.
    EXPECT_EQ(
        call(*m_dbB, "selectSqlSync:", { { "name", "dir/db" }, { "sql", "SELECT * FROM t ORDER BY rowid" } }),
        (base::Value { { "status", true }, { "data", rows }, { "code", 0 } }));
    // One close ends the connection for both pages; page A's earlier open does not hold it.
    EXPECT_EQ(async(*m_dbB, *m_pageB, "closeDatabase:", { { "name", "dir/db" } }).ret,
        (base::Value { { "status", true } }));
    EXPECT_FALSE(XQDatabase::isOpenForTesting(m_widget->widgetId(), "dir/db"));
    EXPECT_EQ(asyncA("executeSql:", { { "name", "dir/db" }, { "sql", "SELECT 1" } }).err,
        (base::Value { { "code", -3 }, { "msg", "database not open" } }));
}

TEST_F(DatabaseTest, FailuresInBothForms)
{
    // "f" stays open for the whole table, so a case naming it gets as far as the check of its
    // operation or SQL, while "never" and "gone" are names nobody opened.
    ASSERT_EQ(call(*m_dbA, "openDatabaseSync:", { { "name", "f" } }), (base::Value { { "status", true } }));
    // One parameter set is run through both forms: err is the error the callback gets, sync the
    // twin's whole dictionary. They are listed separately because they can differ, as for closing
    // "never": "name is null" in one, "database not open" in the other.
    struct Case {
        const char* selector;
        base::Value param;
        // Empty when the callback gets no error at all, as when openDatabase has no name.
        std::optional<base::Value> err;
        base::Value sync;
    };
    auto failed = [](const char* msg, int code) {
        return base::Value { { "status", false }, { "msg", msg }, { "code", code } };
    };
    auto error = [](int code, const char* msg) { return base::Value { { "code", code }, { "msg", msg } }; };
    // Negative codes are the module's own and positive ones SQLite's. In the overflow case the
    // first row, 1, is read without trouble; the second fails because -9223372036854775808 has no
    // positive counterpart in 64 bits.
    for (const Case& c : std::vector<Case> {
             { "openDatabase", base::Value::object(), std::nullopt, failed("name is null", -1) },
             { "closeDatabase", { { "name", "never" } }, error(-1, "name is null"),
                 failed("database not open", -1) },
             { "transaction", { { "operation", "begin" } }, error(-1, "name is null"),
                 failed("name is null", -1) },
             { "transaction", { { "name", "f" }, { "operation", "start" } }, error(-2, "operation is null"),
                 failed("tranSql is null", -2) },
             { "transaction", { { "name", "gone" }, { "operation", "begin" } },
                 error(-3, "database not open"), failed("database not open", -3) },
             { "executeSql", { { "name", "f" } }, error(-2, "sql is null"), failed("sql is null", -2) },
             { "executeSql", { { "name", "f" }, { "sql", "NOT SQL" } },
                 error(1, "near \"NOT\": syntax error"), failed("near \"NOT\": syntax error", 1) },
             { "selectSql", { { "name", "f" }, { "sql", "SELEC 1" } }, error(1, "prepare fail"),
                 failed("sql on failure", -3) },
             // A step that fails is the failure, not the rows read before it.
             { "selectSql",
                 { { "name", "f" },
                     { "sql", "SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775808)" } },
                 error(1, "integer overflow"), failed("integer overflow", 1) },
             // Names and paths that leave the sandbox are files SQLite cannot open.
             { "openDatabase", { { "name", "../escape" } }, base::Value { { "code", 14 } },
                 failed("open the database failed", 14) },
             { "openDatabase", { { "name", "a/../../escape" } }, base::Value { { "code", 14 } },
                 failed("open the database failed", 14) },
             { "openDatabase", { { "name", "p" }, { "path", "file:///tmp/escape.db" } },
                 base::Value { { "code", 14 } }, failed("open the database failed", 14) },
             { "openDatabase", { { "name", "q" }, { "path", "fs://../../escape.db" } },
                 base::Value { { "code", 14 } }, failed("open the database failed", 14) },
         }) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.param.dump());
        auto reply = asyncA(std::string(c.selector) + ":", c.param);
        EXPECT_EQ(reply.ret, (base::Value { { "status", false } }));
        EXPECT_EQ(reply.err, c.err);
        std::string twin = std::string(c.selector) + "Sync:";
        EXPECT_EQ(call(*m_dbA, twin, c.param), c.sync);
    }
    EXPECT_FALSE(base::FileUtils::exists(XQDatabase::defaultDirectory(m_widget) + "/../escape"));

    // The statements before a failing one stay executed.
    call(*m_dbA, "executeSqlSync:",
        { { "name", "f" },
            { "sql", "CREATE TABLE k (v); INSERT INTO k VALUES (1); INSERT INTO nope VALUES (2)" } });
    // No transaction is open, so SQLite commits each statement by itself: table k and its row 1
    // remain although the insert into the missing table fails.
    EXPECT_EQ(call(*m_dbA, "selectSqlSync:", { { "name", "f" }, { "sql", "SELECT v FROM k" } })["data"],
        (base::Value { { { "v", 1 } } }));
    // A query without a callback runs nothing.
    size_t before = m_pageA->replyCount();
    // Sent with call directly, because asyncA would add a cbId and then wait for a reply.
    call(*m_dbA, "selectSql:", { { "name", "f" }, { "sql", "SELECT 1" } });
    EXPECT_EQ(m_pageA->replyCount(), before);
    EXPECT_EQ(call(*m_dbA, "closeDatabaseSync:", { { "name", "f" } }), (base::Value { { "status", true } }));
}

TEST_F(DatabaseTest, ListsADirectory)
{
    std::string root = XQDatabase::defaultDirectory(m_widget);
    ASSERT_TRUE(base::FileUtils::createDirectory(root + "/sub"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(root + "/.hidden", "x"));
    // The methods are called directly with a context built here. Its last argument is 0 where the
    // answer is the return value and 1 where it arrives as a reply of the page. Without a
    // "directory" the default directory is listed, hidden files included.
    auto context = XQModuleMethodContext::initWithModule(m_dbA, "subfileSync", base::Value::object(), 0);
    EXPECT_EQ(m_dbA->jsmethod_sync_subfileSync(context),
        (base::Value {
            { "status", true }, { "files", { root + "/.hidden" } }, { "folders", { root + "/sub" } } }));
    auto onFile
        = XQModuleMethodContext::initWithModule(m_dbA, "subfileSync", { { "directory", "fs://../x" } }, 0);
    EXPECT_EQ(m_dbA->jsmethod_sync_subfileSync(onFile)["code"], 1);
    auto async = XQModuleMethodContext::initWithModule(
        m_dbA, "subfile", { { "directory", "file://" + root + "/.hidden" } }, 1);
    m_dbA->jsmethod_subfile(async);
    auto reply = m_pageA->waitForReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->err, (base::Value { { "code", 2 }, { "msg", "This is not a directory path" } }));
}

} // namespace
