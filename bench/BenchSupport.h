#pragma once

// What the page and network benchmarks share: a throw-away sandbox and application bundle around
// the build's engine scripts, and a loopback server's listening port.

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "bench/BenchFolder.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bench {

struct BenchBundle {
    std::string bundleIdentifier;
    std::string widgetId;
    std::string startPage;
    // Written as the widget's start page when given.
    std::optional<std::string> startPageText;
    // The bundle's module.json when given (the module manager then starts afresh).
    std::optional<std::string> moduleList;
    // An access element allowing every origin.
    bool accessAll = true;
};

// Makes the sandbox and the bundle (its Engine.bundle a link to scriptsFolder), makes it the main
// bundle and answers its widget; none when the folders cannot be made. Callers keep the widget.
inline std::shared_ptr<XQWidget> makeBenchWidget(const std::string& scriptsFolder, const BenchBundle& files)
{
    std::string root = temporaryFolder("widget");
    if (root.empty())
        return nullptr;
    base::Sandbox::setRoot(root + "/sandbox");
    std::string bundle = root + "/bundle";
    base::FileUtils::createDirectory(bundle + "/widget");
    base::FileUtils::writeAtomically(
        bundle + "/Info.json", "{\"CFBundleIdentifier\": \"" + files.bundleIdentifier + "\"}");
    if (files.moduleList)
        base::FileUtils::writeAtomically(bundle + "/module.json", *files.moduleList);
    base::FileUtils::writeAtomically(bundle + "/widget/config.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + files.widgetId
            + "\" version=\"1.0\"><name>Bench</name><content src=\"" + files.startPage + "\"/>"
            + (files.accessAll ? "<access origin=\"*\"/>" : "") + "</widget>\n");
    if (files.startPageText)
        base::FileUtils::writeAtomically(bundle + "/widget/" + files.startPage, *files.startPageText);
    std::filesystem::create_directory_symlink(scriptsFolder, bundle + "/Engine.bundle");
    base::Bundle::setMainBundlePath(bundle);
    XQEngineResource::resetForTesting();
    if (files.moduleList)
        XQModuleManager::resetSharedManagerForTesting();
    return XQWidget::initWithConfigPath(bundle + "/widget/config.xml");
}

// Starts the server on an IPv4 loopback port of the system's choosing; 0 when it cannot listen.
inline unsigned listenOnLoopback(SoupServer* server)
{
    unsigned port = 0;
    if (soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) {
        GSList* uris = soup_server_get_uris(server);
        if (uris)
            port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    return port;
}

} // namespace bench
