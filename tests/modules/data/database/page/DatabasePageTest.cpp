// The database module from two real pages: page A opens a database by name, fills and queries
// it and rolls a transaction back; page B reaches the same database by that name.

#include "modules/data/database/XQDatabase.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Shows that an open database is shared by the widget's pages and does not belong to the page that
// opened it. Page A runs a chain of nested callbacks and collects the answers in `out`. Once the
// chain is done, page B reads the same rows with the synchronous calls, without opening anything
// itself. Page B then closes the name, and page A's next call is refused.
class DatabasePageTest : public moduletest::ModulePageFixture { };

TEST_F(DatabasePageTest, TwoPagesShareADatabaseByName)
{
    auto pageA = openPage();
    auto pageB = openPage();
    ASSERT_TRUE(waitForScript(*pageA, "ready"));
    ASSERT_TRUE(waitForScript(*pageB, "ready"));
    // Each call is made inside the callback of the one before, so create, begin, delete and
    // rollback run in that order and `done` is set last.
    evaluate(*pageA,
        "var db = kiv.require('db'), out = {}, done = false;"
        "db.openDatabase({ name: 'page/db' }, function (ret) { out.open = ret;"
        "  db.executeSql({ name: 'page/db', sql: 'CREATE TABLE t (i INTEGER, r REAL, s TEXT, n, b BLOB);"
        "    INSERT INTO t VALUES (7, 1.5, \\'x\\', NULL, x\\'01\\')' }, function (ret) { out.exec = ret;"
        "    db.transaction({ name: 'page/db', operation: 'begin' }, function () {"
        "      db.executeSql({ name: 'page/db', sql: 'DELETE FROM t' }, function () {"
        "        db.transaction({ name: 'page/db', operation: 'rollback' }, function (ret) { out.rollback = "
        "ret;"
        "          db.selectSql({ name: 'page/db', sql: 'SELECT * FROM t' }, function (ret, err) {"
        "            out.select = [ret, err]; done = true; });"
        "        });"
        "      });"
        "    });"
        "  });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*pageA, "done"));
    EXPECT_EQ(evaluate(*pageA, "JSON.stringify([out.open, out.exec, out.rollback])"),
        R"([{"status":true},{"status":true},{"status":true}])");
    // The row with i = 7 is back, so the DELETE was undone. The NULL in n and the blob in b both
    // read as empty strings.
    EXPECT_EQ(evaluate(*pageA, "JSON.stringify(out.select)"),
        R"([{"data":[{"b":"","i":7,"n":"","r":1.5,"s":"x"}],"status":true},null])");
    EXPECT_TRUE(base::FileUtils::isFile(XQDatabase::defaultDirectory(m_widget) + "/page/db"));

    EXPECT_EQ(
        evaluate(*pageB,
            "JSON.stringify(kiv.require('db').selectSqlSync({ name: 'page/db', sql: 'SELECT i FROM t' }))"),
        R"({"code":0,"data":[{"i":7}],"status":true})");
    EXPECT_EQ(evaluate(*pageB, "JSON.stringify(kiv.require('db').closeDatabaseSync({ name: 'page/db' }))"),
        R"({"status":true})");
    EXPECT_EQ(evaluate(*pageA, "JSON.stringify(db.executeSqlSync({ name: 'page/db', sql: 'SELECT 1' }))"),
        R"({"code":-3,"msg":"database not open","status":false})");
}

} // namespace
