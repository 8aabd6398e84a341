#include "modules/data/database/XQDatabase.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"

#include <glib.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

struct NamedOperation {
    const char* name;
    XQDatabase::Operation operation;
};

const NamedOperation operations[] = {
    { "openDatabase", XQDatabase::Operation::OpenDatabase },
    { "closeDatabase", XQDatabase::Operation::CloseDatabase },
    { "transaction", XQDatabase::Operation::Transaction },
    { "executeSql", XQDatabase::Operation::ExecuteSql },
    { "selectSql", XQDatabase::Operation::SelectSql },
};

} // namespace

XQ_REGISTER_CLASS(XQDatabase, XQModule)
{
    for (const NamedOperation& entry : operations) {
        XQDatabase::Operation operation = entry.operation;
        cls.instanceMethod(std::string(entry.name) + ":",
            [operation](XQDatabase& db, const base::Value& param) { db.perform(operation, param); });
        cls.instanceMethod(
            std::string(entry.name) + "Sync:", [operation](XQDatabase& db, const base::Value& param) {
                return db.performSync(operation, param);
            });
    }
    cls.instanceMethod("jsmethod_subfile:", &XQDatabase::jsmethod_subfile);
    cls.instanceMethod("jsmethod_sync_subfileSync:", &XQDatabase::jsmethod_sync_subfileSync);
}

namespace {

// When the SQL call running on a connection must end, on the run loop's clock (infinity between
// calls). SQLite asks it through the connection's progress handler.
struct StatementDeadline {
    std::atomic<double> at { std::numeric_limits<double>::infinity() };
};

// The process's open databases by their widget's id and the name its pages gave them. Every
// operation runs on the one statement queue, and each use still holds the lock.
struct OpenDatabases {
    std::recursive_mutex mutex;
    std::map<std::pair<std::string, std::string>, sqlite3*> connections;
    std::map<sqlite3*, std::unique_ptr<StatementDeadline>> deadlines;
};

// The SQL of every page runs here, one call at a time in the order the pages made them, off the
// main thread. One queue for the process: the connections are the process's, shared by name, and
// one thread serves any number of them.
base::BackgroundQueue& statementQueue()
{
    static auto* queue = new std::shared_ptr<base::BackgroundQueue>(
        base::BackgroundQueue::create("database", base::BackgroundQueue::Kind::Serial));
    return **queue;
}

// How many virtual-machine steps SQLite runs between two looks at the deadline: a few
// microseconds of work.
constexpr int stepsBetweenDeadlineChecks = 1000;

int pastDeadline(void* deadline)
{
    return base::RunLoop::main().now() > static_cast<StatementDeadline*>(deadline)->at.load() ? 1 : 0;
}

// Gives one SQL call of a page its time: from now to the limit, then SQLite interrupts it.
class TimedCall {
public:
    explicit TimedCall(sqlite3* db)
        : m_deadline(deadlineOf(db))
    {
        if (m_deadline)
            m_deadline->at = base::RunLoop::main().now() + base::limits::maxStatementSeconds;
    }
    ~TimedCall()
    {
        if (m_deadline)
            m_deadline->at = std::numeric_limits<double>::infinity();
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    static StatementDeadline* deadlineOf(sqlite3* db);
    StatementDeadline* m_deadline;
};

// The answer's message for a call SQLite interrupted: only the deadline interrupts.
std::string interruptedMessage()
{
    return "interrupted: the statement ran longer than "
        + std::to_string(static_cast<int>(base::limits::maxStatementSeconds)) + " s";
}

constexpr const char* tooLargeMessage = "query result too large";

OpenDatabases& openDatabases()
{
    static OpenDatabases* table = new OpenDatabases; // never dropped: connections outlive pages
    return *table;
}

// A text from SQLite that JSON can carry: invalid UTF-8 bytes become U+FFFD.
std::string validText(const char* text, int length = -1)
{
    if (!text)
        return std::string();
    gchar* valid = g_utf8_make_valid(text, length);
    std::string result(valid);
    g_free(valid);
    return result;
}

std::optional<std::string> nonEmptyText(const base::Value& param, const char* key)
{
    std::string text = stringValueForKey(param, key, "");
    if (text.empty())
        return std::nullopt;
    return text;
}

sqlite3* connectionNamed(const std::string& owner, const std::string& name)
{
    auto& table = openDatabases();
    auto found = table.connections.find({ owner, name });
    return found == table.connections.end() ? nullptr : found->second;
}

StatementDeadline* TimedCall::deadlineOf(sqlite3* db)
{
    auto& deadlines = openDatabases().deadlines;
    auto found = deadlines.find(db);
    return found == deadlines.end() ? nullptr : found->second.get();
}

// What a value of a row takes as the engine holds it: the value and its entry in the row.
constexpr size_t heldPerRow = 64;
constexpr size_t heldPerValue = 96;

// The rows of one step; nothing on a step error.
struct Rows {
    base::Value rows = base::Value::array();
    int code = SQLITE_OK;
    std::string msg;
};

Rows stepRows(sqlite3* db, sqlite3_stmt* statement)
{
    Rows result;
    size_t held = 0;
    TimedCall timed(db);
    while (true) {
        int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            break;
        if (code != SQLITE_ROW) {
            // A failing step is answered as the failure, never as the rows read so far.
            result.rows = base::Value::array();
            result.code = code;
            result.msg = code == SQLITE_INTERRUPT ? interruptedMessage() : validText(sqlite3_errmsg(db));
            return result;
        }
        base::Value row = base::Value::object();
        int columns = sqlite3_column_count(statement);
        held += heldPerRow;
        for (int i = 0; i < columns; ++i) {
            std::string name = validText(sqlite3_column_name(statement, i));
            held += heldPerValue + name.size();
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                row[name] = static_cast<int64_t>(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                row[name] = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
                row[name] = validText(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                    sqlite3_column_bytes(statement, i));
                held += static_cast<size_t>(sqlite3_column_bytes(statement, i));
                break;
            default: // BLOB and NULL
                row[name] = "";
                break;
            }
        }
        // Rows that would grow past the limit are the failure, never a part of them.
        if (held > base::limits::maxQueryResultBytes) {
            result.rows = base::Value::array();
            result.code = SQLITE_TOOBIG;
            result.msg = tooLargeMessage;
            return result;
        }
        if (!row.empty())
            result.rows.push_back(std::move(row));
    }
    return result;
}

// Page SQL works on the connection's own file only: attaching a database would let a text read
// or write any file the process can open, wherever it lies. VACUUM INTO attaches its target and
// is refused with it; so is plain VACUUM, which attaches a temporary copy the same way.
int refuseOtherFiles(void*, int action, const char*, const char*, const char*, const char*)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// Puts a new connection under the authorizer and keeps native code out of reach of page SQL
// (extension loading; the two-argument fts3_tokenizer(), which takes a function pointer). A
// non-zero SQLite result when that fails.
int confineToItsFile(sqlite3* db)
{
    int code = sqlite3_set_authorizer(db, refuseOtherFiles, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, static_cast<int*>(nullptr));
    if (code == SQLITE_OK)
        code = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, static_cast<int*>(nullptr));
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return code;
}

// Every SQL call on the connection ends at its deadline (TimedCall).
void bindDeadline(sqlite3* db, StatementDeadline& deadline)
{
    sqlite3_progress_handler(db, stepsBetweenDeadlineChecks, pastDeadline, &deadline);
}

} // namespace

// What one operation found, in both answer forms: the asynchronous result and error, and the
// twin's dictionary.
struct XQDatabase::Outcome {
    base::Value result = base::Value { { "status", false } };
    std::optional<base::Value> error;
    base::Value sync = base::Value { { "status", false } };
    bool skipped = false;

    static Outcome failure(std::optional<base::Value> error, std::string syncMsg, int syncCode)
    {
        Outcome outcome;
        outcome.error = std::move(error);
        outcome.sync = { { "status", false }, { "msg", std::move(syncMsg) }, { "code", syncCode } };
        return outcome;
    }
    static Outcome success()
    {
        Outcome outcome;
        outcome.result = { { "status", true } };
        outcome.sync = outcome.result;
        return outcome;
    }
};

namespace {

base::Value codeAndMsg(int code, std::string msg)
{
    return { { "code", code }, { "msg", std::move(msg) } };
}

} // namespace

std::string XQDatabase::defaultDirectory(const std::shared_ptr<XQWidget>& widget)
{
    return XQPathConfinement::databaseFolder(widget).value_or(std::string());
}

std::string XQDatabase::owner() const
{
    auto own = widget();
    return own ? own->widgetId() : std::string();
}

std::optional<std::string> XQDatabase::inDefaultDirectory(const std::string& path) const
{
    // Decided on the real paths, so that a link in the directory leads nowhere else.
    auto directory = XQPathConfinement::realPath(defaultDirectory(widget()));
    auto real = XQPathConfinement::realPath(path);
    if (!directory || !real || !XQPathResolver::isPathInside(*real, *directory))
        return std::nullopt;
    return real;
}

bool XQDatabase::isOpenForTesting(const std::string& widgetId, const std::string& name)
{
    std::lock_guard lock(openDatabases().mutex);
    return connectionNamed(widgetId, name) != nullptr;
}

std::optional<std::string> XQDatabase::databaseFile(const std::string& name, const base::Value& param) const
{
    // Opening creates and writes the file.
    if (auto path = nonEmptyText(param, "path"))
        return pathForWriting(*path);
    // A name is a path below the widget's own database folder.
    return XQPathConfinement::databaseFile(name, widget());
}

XQDatabase::Outcome XQDatabase::open(
    const std::string& owner, const base::Value& param, const std::optional<std::string>& file)
{
    auto name = nonEmptyText(param, "name");
    if (!name)
        return Outcome::failure(std::nullopt, "name is null", -1);
    std::lock_guard lock(openDatabases().mutex);
    if (connectionNamed(owner, *name))
        return Outcome::success();
    if (!file)
        return Outcome::failure(
            base::Value { { "code", SQLITE_CANTOPEN } }, "open the database failed", SQLITE_CANTOPEN);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*file).parent_path(), ignored);
    sqlite3* db = nullptr;
    int code = sqlite3_open(file->c_str(), &db);
    if (code == SQLITE_OK)
        code = confineToItsFile(db);
    if (code != SQLITE_OK) {
        sqlite3_close(db);
        return Outcome::failure(base::Value { { "code", code } }, "open the database failed", code);
    }
    auto deadline = std::make_unique<StatementDeadline>();
    bindDeadline(db, *deadline);
    openDatabases().deadlines[db] = std::move(deadline);
    openDatabases().connections[{ owner, *name }] = db;
    return Outcome::success();
}

XQDatabase::Outcome XQDatabase::close(const std::string& owner, const base::Value& param)
{
    std::string name = stringValueForKey(param, "name", "");
    std::lock_guard lock(openDatabases().mutex);
    sqlite3* db = connectionNamed(owner, name);
    if (!db) {
        Outcome outcome = Outcome::failure(codeAndMsg(-1, "name is null"), "database not open", -1);
        return outcome;
    }
    int code = sqlite3_close(db);
    if (code != SQLITE_OK)
        return Outcome::failure(base::Value { { "code", code } }, "close the database failed", code);
    openDatabases().connections.erase({ owner, name });
    openDatabases().deadlines.erase(db);
    return Outcome::success();
}

namespace {

// Runs SQL text through sqlite3_exec and answers as the transaction and execute calls do.
template <class Outcome> Outcome exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    int code = SQLITE_OK;
    {
        TimedCall timed(db);
        code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    }
    if (code == SQLITE_OK) {
        sqlite3_free(message);
        return Outcome::success();
    }
    std::optional<base::Value> error;
    std::string syncMsg;
    if (code == SQLITE_INTERRUPT) {
        syncMsg = interruptedMessage();
        error = codeAndMsg(code, syncMsg);
    } else if (message) {
        bool valid = g_utf8_validate(message, -1, nullptr);
        syncMsg = valid ? message : "unknow error";
        error = codeAndMsg(code, syncMsg);
    }
    sqlite3_free(message);
    return Outcome::failure(std::move(error), syncMsg, code);
}

} // namespace

XQDatabase::Outcome XQDatabase::runTransaction(const std::string& owner, const base::Value& param)
{
    auto name = nonEmptyText(param, "name");
    if (!name)
        return Outcome::failure(codeAndMsg(-1, "name is null"), "name is null", -1);
    std::string operation = lowercaseString(stringValueForKey(param, "operation", ""));
    const char* statement = nullptr;
    if (operation == "begin")
        statement = "BEGIN TRANSACTION";
    else if (operation == "commit")
        statement = "COMMIT TRANSACTION";
    else if (operation == "rollback")
        statement = "ROLLBACK TRANSACTION";
    else
        return Outcome::failure(codeAndMsg(-2, "operation is null"), "tranSql is null", -2);
    std::lock_guard lock(openDatabases().mutex);
    sqlite3* db = connectionNamed(owner, *name);
    if (!db)
        return Outcome::failure(codeAndMsg(-3, "database not open"), "database not open", -3);
    return exec<Outcome>(db, statement);
}

// The checks of execute and select, in their order: the name, the SQL, the open connection.
std::optional<XQDatabase::Outcome> XQDatabase::statementTarget(
    const std::string& owner, const base::Value& param, sqlite3** db, std::string* sql)
{
    auto name = nonEmptyText(param, "name");
    if (!name)
        return Outcome::failure(codeAndMsg(-1, "name is null"), "name is null", -1);
    auto text = nonEmptyText(param, "sql");
    if (!text)
        return Outcome::failure(codeAndMsg(-2, "sql is null"), "sql is null", -2);
    *db = connectionNamed(owner, *name);
    if (!*db)
        return Outcome::failure(codeAndMsg(-3, "database not open"), "database not open", -3);
    *sql = std::move(*text);
    return std::nullopt;
}

XQDatabase::Outcome XQDatabase::execute(const std::string& owner, const base::Value& param)
{
    std::lock_guard lock(openDatabases().mutex);
    sqlite3* db = nullptr;
    std::string sql;
    if (auto failed = statementTarget(owner, param, &db, &sql))
        return *failed;
    // The page's whole text is run: running its statements is the call's purpose.
    return exec<Outcome>(db, sql);
}

XQDatabase::Outcome XQDatabase::select(const std::string& owner, const base::Value& param)
{
    std::lock_guard lock(openDatabases().mutex);
    sqlite3* db = nullptr;
    std::string sql;
    if (auto failed = statementTarget(owner, param, &db, &sql))
        return *failed;
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return Outcome::failure(codeAndMsg(code, "prepare fail"), "sql on failure", -3);
    }
    Rows rows = stepRows(db, statement);
    sqlite3_finalize(statement);
    if (rows.code != SQLITE_OK)
        return Outcome::failure(codeAndMsg(rows.code, rows.msg), rows.msg, rows.code);
    Outcome outcome;
    outcome.result = { { "status", true }, { "data", rows.rows } };
    outcome.sync = { { "status", true }, { "data", std::move(rows.rows) }, { "code", 0 } };
    return outcome;
}

XQDatabase::Outcome XQDatabase::run(Operation operation, const std::string& owner, const base::Value& param,
    const std::optional<std::string>& file)
{
    switch (operation) {
    case Operation::OpenDatabase:
        return open(owner, param, file);
    case Operation::CloseDatabase:
        return close(owner, param);
    case Operation::Transaction:
        return runTransaction(owner, param);
    case Operation::ExecuteSql:
        return execute(owner, param);
    case Operation::SelectSql:
        break;
    }
    return select(owner, param);
}

std::optional<std::string> XQDatabase::fileToOpen(Operation operation, const base::Value& param) const
{
    auto name = nonEmptyText(param, "name");
    if (operation != Operation::OpenDatabase || !name)
        return std::nullopt;
    return databaseFile(*name, param);
}

void XQDatabase::perform(Operation operation, const base::Value& param)
{
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    // Without a callback nobody would see the rows: the query is not run.
    if (operation == Operation::SelectSql && cbId < 0)
        return;
    // The page's paths are decided here, on the main thread; the SQL runs on the statement queue
    // and its answer comes back here, once.
    auto file = fileToOpen(operation, param);
    auto self = std::static_pointer_cast<XQDatabase>(shared_from_this());
    statementQueue().async(
        [self, operation, owner = owner(), param, file] { return self->run(operation, owner, param, file); },
        [self, cbId](Outcome outcome) {
            self->sendResultEventWithCallbackId(
                cbId, std::move(outcome.result), std::move(outcome.error), true);
        });
}

base::Value XQDatabase::performSync(Operation operation, const base::Value& param)
{
    auto file = fileToOpen(operation, param);
    std::string own = owner();
    if (statementQueue().isCurrent())
        return run(operation, own, param, file).sync;
    // Behind the calls the pages queued before it, as they would run; the calling thread waits for
    // it, at most the statement's time limit once those are done.
    auto task = std::make_shared<std::packaged_task<base::Value()>>(
        [this, operation, &own, &param, &file] { return run(operation, own, param, file).sync; });
    auto answer = task->get_future();
    statementQueue().async([task] { (*task)(); });
    return answer.get();
}

// Directory listing -------------------------------------------------------------------------------------

std::optional<std::string> XQDatabase::listableDirectory(const std::string& text) const
{
    if (auto path = pathForReading(text))
        return path;
    // The listing answers full paths in the default directory: handed back, they list there.
    // (The database module's own folder, which the page's confinement keeps closed to it.)
    auto page = xqWebView();
    auto resolved = XQPathResolver::getPathWithXQSchemeURL(text, page ? page->url() : std::nullopt, widget());
    if (!resolved || resolved->empty() || resolved->front() != '/')
        return std::nullopt;
    return inDefaultDirectory(*resolved);
}

base::Value XQDatabase::subfile(const base::Value& param) const
{
    std::string directory = defaultDirectory(widget());
    if (auto given = nonEmptyText(param, "directory"))
        directory = listableDirectory(*given).value_or(std::string());
    struct stat info;
    if (directory.empty() || ::stat(directory.c_str(), &info) != 0)
        return { { "status", false }, { "code", 1 }, { "msg", "There's no files exit" } };
    if (!S_ISDIR(info.st_mode))
        return { { "status", false }, { "code", 2 }, { "msg", "This is not a directory path" } };
    base::Value files = base::Value::array();
    base::Value folders = base::Value::array();
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string path = validText((directory + "/" + it->path().filename().string()).c_str());
        std::error_code ignored;
        (it->is_directory(ignored) ? folders : files).push_back(path);
    }
    if (error) {
        files = base::Value::array();
        folders = base::Value::array();
    }
    return { { "status", true }, { "files", std::move(files) }, { "folders", std::move(folders) } };
}

void XQDatabase::jsmethod_subfile(const std::shared_ptr<XQModuleMethodContext>& context)
{
    base::Value listing = subfile(context->param());
    if (listing.value("status", false)) {
        context->callbackWithRet(std::move(listing), std::nullopt, true);
        return;
    }
    base::Value error = { { "code", listing["code"] }, { "msg", listing["msg"] } };
    context->callbackWithRet(base::Value { { "status", false } }, std::move(error), true);
}

base::Value XQDatabase::jsmethod_sync_subfileSync(const std::shared_ptr<XQModuleMethodContext>& context)
{
    return subfile(context->param());
}
