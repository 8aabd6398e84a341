#pragma once

#include <optional>
#include <string>
#include <vector>

class XQUserAgentStore;

// What the first application delegate of the process prepares before anything shows: temporary
// files, the engine directories, local storage, cookies, the engine's URL schemes, the network
// monitor, the web engine and the main widget. Keeps the process facts it found on the way.
// Main thread.
class XQProcessPreparation {
public:
    // The seven engine directories, as {parent is Documents, relative path}, in creation order.
    struct EngineDirectory {
        bool inDocuments;
        const char* path;
    };
    static const std::vector<EngineDirectory>& engineDirectories();

    // Every step, in order; the web engine's own user agent goes to the store.
    void prepare(XQUserAgentStore& userAgents);

    // The seven engine directories under Documents and Library, with their parents; the
    // Library's "Tessaryn/SaveFile" is excluded from backup. Failures are ignored.
    static void createDir();
    // Deletes the temporary directory with everything in it and makes it again, empty.
    static void removeTmpPath();
    // Library/WebKit/WebsiteData/LocalStorage becomes the web engine's local storage (user
    // defaults "WebDatabaseDirectory", "WebKitLocalStorageDatabasePathPreferenceKey"); the
    // ".localstorage" files of Documents/Tessaryn/SaveFile and Library/Caches move there
    // unless a file of that name is there already.
    static void setAndBackupLocalStorage();
    // Marks the path as excluded from backup; false (logged with the log switch on) when the
    // mark cannot be set.
    static bool addSkipBackupAttributeToItemAtPath(const std::string& path);
    // Finds what the engine needs of the web engine once per process: its own user agent and
    // navigator.language; embedded, a probe view warms the web engine up on "about:blank".
    void initWebView(XQUserAgentStore& userAgents);

    // The fixed 20-letter text from which the widget-file key is derived.
    const std::string& hashValue() const { return m_hashValue; }
    // The web engine's navigator.language.
    const std::optional<std::string>& language() const { return m_language; }

private:
    std::string m_hashValue;
    std::optional<std::string> m_language;
};
