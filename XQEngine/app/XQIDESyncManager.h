#pragma once

#include "XQEngine/elements/XQFloatBox.h"
#include "XQEngine/network/XQWebSocketProtocol.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class Notification;
class Timer;
}
namespace net {
class URLSession;
}
namespace ui {
class ViewController;
}
class KIVEvent;
class XQAlertToast;
class XQProgress;

// The link to the developer's IDE during development: a WebSocket to "ws://IP:PORT/websocket" on
// the local network over which the IDE asks for the widget's changed files (fetched over HTTP
// into the widget folder, then the application restarts with them) or for the preview of one
// page, and receives the device information and the pages' console lines. A floating status
// button shows whether the link is up (green) or down (grey) and opens the address settings.
//
// The link is a development tool and stays off unless the build is the developer-preview build
// or the host configuration enables Wi-Fi sync (isLinkAllowed): start, connect requests and the
// page events do nothing otherwise. An address comes only from the address alert, the scanner
// or a page of the main widget (the event centre refuses "ConnectStudio" from other pages). The
// IDE on the other end is trusted by design: whoever holds that address may replace the widget's
// files and make the application load its pages. What it sends is still confined: downloaded
// paths stay inside the widget folder and a file not answered with a 2xx status fails the
// transfer instead of being stored.
//
// A process-wide singleton made on first use; main thread only.
class XQIDESyncManager : public XQObject,
                         public XQWebSocketDelegate,
                         public XQFloatBoxDelegate,
                         public std::enable_shared_from_this<XQIDESyncManager> {
public:
    static constexpr double connectTimeout = 10;
    static constexpr double connectRetryPause = 1;
    static constexpr double connectStudioDelay = 0.5;
    static constexpr int32_t silentBeatsLimit = 4;
    static constexpr int64_t defaultHttpServerPort = 8080;

    static std::shared_ptr<XQIDESyncManager> sharedManager();
    // Whether this build or host lets the link run at all.
    static bool isLinkAllowed();

    // Link ---------------------------------------------------------------------------------------
    void start();
    // `port`: a text or a number; an empty or non-numeric one stores the address and connects
    // nowhere.
    void connectWithIp(const std::string& ip, const base::Value& port, std::function<void(bool)> completion);
    // The addresses in turn, a second apart; `completion` is called once.
    void connectWithIps(
        std::vector<std::string> ips, const base::Value& port, std::function<void(bool)> completion);
    void doConnect();
    void didConnectSuccess();
    void didConnectFail();
    void connectTimeoutTimerHandle();
    void doHeartbeat();
    void sendDeviceInfo();
    void didReceivedLog(const base::Notification& notification);
    void didReceiveMessage(const net::WebSocketMessage& message);

    // User interface.
    void showFloatBox();
    void didFloatBoxClicked() override;
    void showIPInputAlert();
    void showConnectProgress();
    void hideConnectProgress();
    void showFailToast();

    // Life cycle and page events.
    void didEnterBackground();
    void willEnterForeground();
    void didCurrentWidgetChanged();
    void onConnectStudio(const std::shared_ptr<KIVEvent>& event);
    void onPrepareConnectStudio(const std::shared_ptr<KIVEvent>& event);

    // XQWebSocketDelegate.
    void webSocket(XQWebSocketProtocol& webSocket, const net::WebSocketMessage& message) override;
    void webSocketDidOpen(XQWebSocketProtocol& webSocket) override;
    void webSocket(XQWebSocketProtocol& webSocket, const net::URLError& error) override;
    void webSocket(XQWebSocketProtocol& webSocket, int64_t code, const std::optional<std::string>& reason,
        bool wasClean) override;

    // File sync and preview (XQIDESyncTransfer.cpp) ----------------------------------------------
    // Documents/xqfs/wgt.
    static std::string widgetFolder();
    // The place of an IDE path in the widget folder, or none when it would lie outside it.
    static std::optional<std::string> localPathForIDEPath(const std::string& path);
    void handleSyncRequest(const base::Value& message);
    void handleFileList(const base::Value& message);
    void handlePreviewRequest(const base::Value& message);
    base::Value requestTimestampForAppid(const std::string& appid) const;
    void saveRequestTimestamp(const base::Value& timestamp, const std::string& appid) const;
    void downloadFiles(const std::vector<std::string>& paths);
    void didDownloadFilesSuccess();
    void showProgress();
    void hideProgress();
    void showDownloadFailProgress(const std::string& path);
    void showPreview(const std::string& url, bool qnt);
    void closePreview();

    // State.
    const std::string& serverIp() const { return m_serverIp; }
    int64_t serverPort() const { return m_serverPort; }
    int64_t httpServerPort() const { return m_httpServerPort; }
    const std::shared_ptr<XQWebSocketProtocol>& webSocketLink() const { return m_webSocket; }
    bool isSocketConnecting() const { return m_isSocketConnecting; }
    bool isLinkOpen() const;
    int32_t heartSendTimes() const { return m_heartSendTimes; }
    // Frames read from the IDE so far.
    uint64_t framesReceived() const { return m_framesReceived; }
    bool studioSupportNativeFile() const { return m_studioSupportNativeFile; }
    bool shouldDoConnectEnterForeground() const { return m_shouldDoConnectEnterForeground; }
    const std::shared_ptr<XQFloatBox>& floatBox() const { return m_floatBox; }
    // The status button's colour: green while the link is up, else grey.
    bool statusIsGreen() const { return m_statusGreen; }
    const std::string& currentWidgetId() const { return m_currentWidgetId; }
    bool isDownloadFiles() const { return m_isDownloadFiles; }
    uint64_t totalCount() const { return m_totalCount; }
    int32_t finishedCount() const { return m_finishedCount; }
    const std::string& currentFile() const { return m_currentFile; }
    const std::shared_ptr<XQAlertToast>& progressView() const { return m_progressView; }
    const std::shared_ptr<ui::ViewController>& previewContainer() const { return m_previewContainer; }
    const std::string& requestTimestampInfoSavePath() const { return m_requestTimestampInfoSavePath; }

    static const ui::Color grayColor;
    static const ui::Color greenColor;
    static const ui::Color borderColor;

    // What the service reaches outside itself; tests replace them. The link for an address (an
    // XQWebSocketTask); the failure toast; the restart in place (XQAppDelegate rebootApp); the
    // scanner's presentation; the preview's presentation (the container, done) and dismissal.
    static base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const std::string& url)>& makeSocket();
    static base::HookPoint<void(const std::string& text)>& showToast();
    static base::HookPoint<void()>& rebootApp();
    static base::HookPoint<void()>& presentScanner();
    static base::HookPoint<std::shared_ptr<ui::ViewController>(const base::Value& attributes)>& makePreview();
    static base::HookPoint<void(
        const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done)>&
    presentPreview();
    static base::HookPoint<void(
        const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done)>&
    dismissPreview();

    // Tests: the next use makes a new manager.
    static void resetForTesting();

    XQIDESyncManager();
    ~XQIDESyncManager() override;

private:
    class FileFetcher;
    void observe();
    void setStatus(bool green);
    void detachLink();
    // Whether a report comes from the current link or from one dropped without detaching (whose
    // report ends the attempt); the dropped one is then forgotten.
    bool isReporter(XQWebSocketProtocol& link);
    void scheduleHeartbeat();
    void send(const base::Value& message);
    void fileFailed(const std::string& path);
    void fileFetched(const std::string& path, const std::string& localPath, const std::vector<uint8_t>& body);

    std::string m_serverIp;
    int64_t m_serverPort = 0;
    int64_t m_httpServerPort = defaultHttpServerPort;
    std::shared_ptr<XQWebSocketProtocol> m_webSocket;
    std::vector<std::shared_ptr<XQWebSocketProtocol>> m_droppedLinks;
    bool m_isSocketConnecting = false;
    std::shared_ptr<base::Timer> m_connectTimeoutTimer;
    std::function<void(bool)> m_connectHandler;
    int32_t m_doHeartbeatInterval = 5;
    int32_t m_heartSendTimes = 0;
    uint64_t m_framesReceived = 0;
    bool m_shouldDoConnectEnterForeground = false;
    bool m_studioSupportNativeFile = false;
    bool m_statusGreen = false;
    std::shared_ptr<XQFloatBox> m_floatBox;
    std::shared_ptr<XQProgress> m_connectProgressView;

    std::string m_currentWidgetId;
    base::Value m_tmpRequestTimestamp;
    bool m_isDownloadFiles = false;
    uint64_t m_totalCount = 0;
    int32_t m_finishedCount = 0;
    std::string m_currentFile;
    std::shared_ptr<net::URLSession> m_urlSession;
    std::shared_ptr<FileFetcher> m_fetcher;
    std::shared_ptr<XQAlertToast> m_progressView;
    std::shared_ptr<ui::ViewController> m_previewContainer;
    std::string m_requestTimestampInfoSavePath;
};
