#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;
class XQWidget;
struct sqlite3;

// The database module: SQLite databases that pages open under a name of their choosing, run
// statements and queries against by that name, wrap in transactions and close again, and the
// listing of a directory split into files and folders.
//
// The connections are not the page's but its widget's: they live in one table for the whole
// process by widget and name, so a database opened by one page is reachable, and closable, by any
// page of the same widget that knows its name, and stays open when the page goes; another
// widget's page reaches its own database under the same name. A database file lies in the
// widget's own folder (XQPathConfinement::databaseFolder) under its name (for the main widget, a
// database kept under that name in Documents/Tessaryn/SaveFile is used there), or at the page's "path" as the
// engine's confinement lets the page write it; a name or path that would leave those places (by "..", or by a
// link, decided on the real path) is refused as a file SQLite cannot open. Every connection is opened under
// an authorizer that refuses ATTACH and DETACH (VACUUM INTO included), so page SQL reaches no other file.
//
// The SQL runs off the main thread, on one serial queue for the process, in the order the pages
// called; the answers come back on the main thread, once each. A twin waits there for its turn.
// Every SQL call is interrupted past base::limits::maxStatementSeconds (SQLite's code 9,
// SQLITE_INTERRUPT), and a query whose rows would hold more than maxQueryResultBytes answers
// code 18 (SQLITE_TOOBIG), "query result too large", instead of its rows.
class XQDatabase : public XQModule {
public:
    // The database operations; the page calls them by these names, the twins with "Sync" added.
    enum class Operation { OpenDatabase, CloseDatabase, Transaction, ExecuteSql, SelectSql };
    // Answers once, final, to the call's "cbId" (a query without a callback is not run).
    void perform(Operation operation, const base::Value& param);
    // The twin: one dictionary, returned.
    base::Value performSync(Operation operation, const base::Value& param);
    void jsmethod_subfile(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value jsmethod_sync_subfileSync(const std::shared_ptr<XQModuleMethodContext>& context);

    // The widget's own database folder (nothing: the main widget); "" for a widget whose id names
    // no folder.
    static std::string defaultDirectory(const std::shared_ptr<XQWidget>& widget);
    // Tests: whether the process-wide table holds a connection of the widget under the name.
    static bool isOpenForTesting(const std::string& widgetId, const std::string& name);

private:
    struct Outcome;
    // The connections of the calling page's widget are kept under its id.
    std::string owner() const;
    Outcome open(const std::string& owner, const base::Value& param, const std::optional<std::string>& file);
    Outcome close(const std::string& owner, const base::Value& param);
    Outcome runTransaction(const std::string& owner, const base::Value& param);
    Outcome execute(const std::string& owner, const base::Value& param);
    Outcome select(const std::string& owner, const base::Value& param);
    static std::optional<Outcome> statementTarget(
        const std::string& owner, const base::Value& param, sqlite3** db, std::string* sql);
    base::Value subfile(const base::Value& param) const;
    Outcome run(Operation operation, const std::string& owner, const base::Value& param,
        const std::optional<std::string>& file);
    // The database file an open call names, decided on the calling thread (the page's paths).
    std::optional<std::string> fileToOpen(Operation operation, const base::Value& param) const;
    // The database file for the name (and "path" when given), or nothing when it is refused.
    std::optional<std::string> databaseFile(const std::string& name, const base::Value& param) const;
    // The real path of `path` when it lies in the widget's database folder (links resolved), else
    // nothing.
    std::optional<std::string> inDefaultDirectory(const std::string& path) const;
    // The directory a page's "directory" names, where the page may read or in the default directory.
    std::optional<std::string> listableDirectory(const std::string& text) const;
};
