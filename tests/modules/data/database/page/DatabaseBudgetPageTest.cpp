// What endless SQL costs a real page: its statements run off the main thread, so the page's own
// timer keeps firing; a statement past its time limit is interrupted and a query whose rows grow
// without end fails at its size limit, each answered once, with memory bounded.

#include "modules/data/database/XQDatabase.h"
#include "platform/base/Limits.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"

#include <cstdio>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// SQLite's result code for an interrupted statement (a result too large is its 18, SQLITE_TOOBIG).
constexpr int sqliteInterrupt = 9;

const char* const endlessRows
    = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c";
const char* const endlessCount
    = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";

class DatabaseBudgetPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_page = openPage();
        ASSERT_TRUE(waitForScript(*m_page, "ready"));
        // The page's own timer, and the largest gap between two of its ticks.
        evaluate(*m_page,
            "var db = kiv.require('db'), answers = [], ticks = 0, gap = 0, last = performance.now();"
            "setInterval(function () { var now = performance.now(); gap = Math.max(gap, now - last);"
            "  last = now; ++ticks; }, 10);"
            "function keep(label) { return function (ret, err) { answers.push([label, ret, err]); }; } 0");
        ASSERT_EQ(evaluate(*m_page,
                      "JSON.stringify(db.openDatabaseSync({ name: 'budget', path: 'fs://budget.db' }))"),
            R"({"status":true})");
        ASSERT_EQ(
            evaluate(*m_page,
                "JSON.stringify(db.executeSqlSync({ name: 'budget', sql: 'CREATE TABLE IF NOT EXISTS t (a);"
                " INSERT INTO t VALUES (1)' }))"),
            R"({"status":true})");
    }
    void TearDown() override
    {
        if (m_page)
            evaluate(*m_page, "db.closeDatabaseSync({ name: 'budget' }); 0");
        ModulePageFixture::TearDown();
    }
    double answerCount() { return evaluate(*m_page, "answers.length").get<double>(); }
    // Lets the page's timer tick a while, the main loop turning, and answers the ticks seen.
    double ticksOver(double minimum)
    {
        double start = evaluate(*m_page, "ticks").get<double>();
        EXPECT_TRUE(waitForScript(*m_page, "ticks >= " + std::to_string(start + minimum)));
        return evaluate(*m_page, "ticks").get<double>() - start;
    }

    std::shared_ptr<KIVWebView> m_page;
};

TEST_F(DatabaseBudgetPageTest, AnEndlessStatementIsInterruptedAtItsTimeLimitWhileThePageTicks)
{
    xqtest::ManualClock clock;
    evaluate(*m_page,
        "gap = 0; last = performance.now();"
        "db.selectSql({ name: 'budget', sql: '"
            + std::string(endlessCount)
            + "' }, keep('select'));"
              "db.executeSql({ name: 'budget', sql: '"
            + std::string(endlessRows)
            + "' }, keep('execute'));"
              "db.selectSql({ name: 'budget', sql: 'SELECT a FROM t' }, keep('after')); 0");
    // Both statements would run for ever; meanwhile the page keeps ticking and nothing is answered.
    EXPECT_GE(ticksOver(30), 30);
    EXPECT_EQ(answerCount(), 0);

    // Past the limit on the loop's clock, each is interrupted in turn, then the query after them runs.
    for (int turn = 0; turn < 100 && answerCount() < 3; ++turn) {
        clock.advance(base::limits::maxStatementSeconds + 1);
        xqtest::runFor(0.1);
    }
    std::string interrupted = "interrupted: the statement ran longer than "
        + std::to_string(static_cast<int>(base::limits::maxStatementSeconds)) + " s";
    base::Value error = { { "code", sqliteInterrupt }, { "msg", interrupted } };
    base::Value expected = base::Value::array();
    expected.push_back({ "select", { { "status", false } }, error });
    expected.push_back({ "execute", { { "status", false } }, error });
    expected.push_back({ "after", { { "status", true }, { "data", { { { "a", 1 } } } } }, nullptr });
    EXPECT_EQ(base::parseJSON(evaluate(*m_page, "JSON.stringify(answers)").get<std::string>()), expected);

    // Each once: after another round through the queue, nothing more came.
    EXPECT_EQ(evaluate(*m_page,
                  "JSON.stringify(db.selectSqlSync({ name: 'budget', sql: 'SELECT count(*) AS n FROM t' }))"),
        R"({"code":0,"data":[{"n":1}],"status":true})");
    xqtest::runFor(0.2);
    EXPECT_EQ(answerCount(), 3);
    double gap = evaluate(*m_page, "gap").get<double>();
    EXPECT_LT(gap, 1000);
    std::printf("[ figures ] endless statements: largest gap between page ticks %.0f ms\n", gap);
}

TEST_F(DatabaseBudgetPageTest, RowsWithoutEndFailAtTheSizeLimitWithMemoryBounded)
{
    const int64_t before = xqtest::residentBytes();
    evaluate(*m_page,
        "gap = 0; last = performance.now();"
        "db.selectSql({ name: 'budget', sql: '"
            + std::string(endlessRows) + "' }, keep('rows')); 0");
    ASSERT_TRUE(waitForScript(*m_page, "answers.length === 1"));
    double gap = evaluate(*m_page, "gap").get<double>();
    EXPECT_EQ(evaluate(*m_page, "JSON.stringify(answers)"),
        R"([["rows",{"status":false},{"code":18,"msg":"query result too large"}]])");

    // The twin blocks its caller by the page's choice, and fails the same way.
    EXPECT_EQ(
        evaluate(*m_page,
            "JSON.stringify(db.selectSqlSync({ name: 'budget', sql: '" + std::string(endlessRows) + "' }))"),
        R"({"code":18,"msg":"query result too large","status":false})");
    const int64_t grown = xqtest::peakResidentBytes() - before;
    xqtest::runFor(0.2);
    EXPECT_EQ(answerCount(), 1);
    EXPECT_LT(gap, 1000);
    EXPECT_LT(grown, int64_t(256) << 20);
    std::printf(
        "[ figures ] rows without end: largest gap between page ticks %.0f ms, peak memory grew %lld MiB\n",
        gap, static_cast<long long>(grown >> 20));
}

} // namespace
