// 10,000 inserts in one transaction, side by side in one run:
//   - ModuleExecuteSql: the database module's "transaction:" begin, one "executeSql:" whose text
//     holds the 10,000 INSERT statements (as a page builds it), and "transaction:" commit, each
//     performed as the bridge performs a page's call;
//   - SqliteCApi: the same rows through SQLite's C API in C++: BEGIN, one prepared INSERT bound
//     and stepped 10,000 times, COMMIT.
// Each iteration starts from an empty table in a file of this run's sandbox. Target: module
// median time / C API median time <= 3.

#include "XQEngine/runtime/XQRuntime.h"
#include "bench/BenchFolder.h"
#include "bench/ModuleAnswerPage.h"
#include "modules/data/database/XQDatabase.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <unistd.h>

namespace {

constexpr int rows = 10000;

void useFreshSandbox()
{
    static bool done = [] {
        std::string root = bench::temporaryFolder("db");
        if (root.empty())
            root = "/tmp";
        base::Sandbox::setRoot(root + "/sandbox");
        return true;
    }();
    (void)done;
}

const std::string& insertText()
{
    static std::string text = [] {
        std::string sql;
        for (int i = 0; i < rows; ++i)
            sql += "INSERT INTO t (id, name, score) VALUES (" + std::to_string(i) + ", 'name "
                + std::to_string(i) + "', " + std::to_string(i * 0.5) + ");";
        return sql;
    }();
    return text;
}

void ModuleExecuteSql(benchmark::State& state)
{
    useFreshSandbox();
    auto page = std::make_shared<ModuleAnswerPage>();
    auto module = std::dynamic_pointer_cast<XQDatabase>(XQRuntime::createInstance("XQDatabase"));
    if (!module || !module->initWithXQWebView(page)) {
        state.SkipWithError("no database module");
        return;
    }
    auto perform = [&](const char* selector, base::Value param) {
        param["name"] = "bench";
        param["cbId"] = 1;
        page->last.reset();
        module->xq_invokeNoReturnMethod(selector, XQValue(std::move(param)));
        // The SQL runs off the main thread; its answer comes back through the main loop.
        base::RunLoop::main().runUntil([&] { return page->last.has_value(); }, 60);
        return page->succeeded();
    };
    perform("openDatabase:", base::Value::object());
    for (auto _ : state) {
        state.PauseTiming();
        perform("executeSql:",
            { { "sql", "DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER, name TEXT, score REAL)" } });
        state.ResumeTiming();
        if (!perform("transaction:", { { "operation", "begin" } })
            || !perform("executeSql:", { { "sql", insertText() } })
            || !perform("transaction:", { { "operation", "commit" } })) {
            state.SkipWithError("executeSql failed");
            break;
        }
    }
    perform("closeDatabase:", base::Value::object());
    state.SetItemsProcessed(state.iterations() * rows);
}

void SqliteCApi(benchmark::State& state)
{
    useFreshSandbox();
    std::string path = base::Sandbox::current().documentsPath() + "/capi.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER, name TEXT, score REAL)",
            nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t (id, name, score) VALUES (?, ?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < rows; ++i) {
            std::string name = "name " + std::to_string(i);
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, i * 0.5);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                state.SkipWithError("insert failed");
                break;
            }
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(ModuleExecuteSql)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(SqliteCApi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
