/*
 * Supplies what web engine tests run against: a sample widget in plain and packed form, a small
 * window that hosts pages, a recorder for bridge messages and a local HTTP server. A test can hand
 * a widget to TestWindow, make a page from it, load that page and then run scripts in it. Loading
 * and evaluation report through callbacks, which the helpers turn into blocking calls by polling a
 * local result with waitFor. The bridge handler is reached through XQWebView itself rather than
 * one page, so BridgeMessages borrows it and puts the former one back.
 */
#include "tests/webengine/WebEngineTestSupport.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/foundation/XQWidget.h"
#include "apps/xqpack/XQWidgetPacker.h"
#include "platform/base/FileUtils.h"

#include <libsoup/soup.h>

#include <filesystem>

namespace enginetest {

std::string sampleWidgetPath()
{
    return std::string(XQ_SOURCE_DIR) + "/examples/widget-sample";
}

std::string readText(const std::string& path)
{
    return base::FileUtils::readText(path).value_or("");
}

std::string fileURL(const std::string& path)
{
    return "file://" + path;
}

// Binding to port 0 makes the kernel pick a free port. The number is read back and the socket
// closed without ever listening, so a connection to it should be refused. Returns 0 if the socket
// cannot be made or bound.
unsigned closedPort()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    unsigned port = 0;
    if (socket && g_socket_bind(socket, address, FALSE, nullptr)) {
        if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
    }
    g_object_unref(address);
    g_object_unref(loopback);
    if (socket) {
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    return port;
}

// The order matters: the sample is copied first so that the source tree stays untouched, and the
// error page is added before packing so that the packer reads it too. Both widgets are opened
// last, once their folders are filled.
SampleWidgets::SampleWidgets()
{
    plainPath = directory.file("plain");
    encipheredPath = directory.file("enciphered");
    std::filesystem::copy(sampleWidgetPath(), plainPath, std::filesystem::copy_options::recursive);
    base::FileUtils::createDirectory(plainPath + "/error");
    base::FileUtils::writeAtomically(plainPath + "/error/error.html",
        std::string_view(
            "<!DOCTYPE html><html><head><title>error</title></head><body>offline</body></html>"));
    XQWidgetPacker::packWidget(plainPath, encipheredPath);
    plain = XQWidget::initWithConfigPath(plainPath + "/config.xml", false, false);
    enciphered = XQWidget::initWithConfigPath(encipheredPath + "/config.xml", true, true);
}

// Window --------------------------------------------------------------------------------------------

TestWindow::TestWindow(std::shared_ptr<XQWidget> pageWidget, int ctrlType)
    : root(ui::View::create(ui::Rect(0, 0, 375, 667)))
    , widget(std::move(pageWidget))
    , m_ctrlType(ctrlType)
{
}

// The name "ui_window" means the main page once there is one, and the bare root view before that.
// Other names are matched against frames in opening order, so the first of two equal names wins. A
// name that is not a string finds nothing.
std::shared_ptr<ui::View> TestWindow::getViewByName(const base::Value& name, bool)
{
    if (name.is_string() && name.get<std::string>() == "ui_window")
        return mainPage ? std::static_pointer_cast<ui::View>(mainPage) : root;
    for (const auto& frame : frames) {
        if (name.is_string() && frame->viewName() == name.get<std::string>())
            return frame;
    }
    return nullptr;
}

bool TestWindow::addSubview(const std::shared_ptr<ui::View>& view, const base::Value& name, bool fixed)
{
    auto target = getViewByName(name, fixed);
    // An unknown target leaves the view unattached and tells the caller so.
    if (!target)
        return false;
    target->addSubview(view);
    return true;
}

std::shared_ptr<KIVWebView> TestWindow::makePage(const base::Value& attributes, unsigned viewType)
{
    // shared_from_this needs a TestWindow already owned by a shared_ptr, so pages cannot be made
    // from its constructor.
    auto context = XQPageContext::initWithViewController(shared_from_this(), nullptr, widget);
    auto page = KIVWebView::initWithFrame(root->bounds(), attributes, context, std::nullopt);
    page->setViewType(viewType);
    if (attributes.contains("name"))
        page->setViewName(attributes["name"].get<std::string>());
    if (attributes.contains("url"))
        page->setUrl(attributes["url"].get<std::string>().starts_with("/")
                ? fileURL(attributes["url"].get<std::string>())
                : attributes["url"].get<std::string>());
    if (attributes.contains("pageParam"))
        page->setPageParam(attributes["pageParam"]);
    root->addSubview(page);
    return page;
}

// The attributes are recorded even when loadOpenedFrames is off, which lets a test check the
// request without creating a page.
void TestWindow::openFrame(const base::Value& attributes, const std::optional<std::string>&)
{
    openedFrames.push_back(attributes);
    if (!loadOpenedFrames)
        return;
    auto frame = makePage(attributes, 1);
    // Listed before loading starts, so getViewByName can already find the frame while its page
    // loads.
    frames.push_back(frame);
    frame->startLoad();
}

// Pages ---------------------------------------------------------------------------------------------

bool loadPage(XQWebView& page, double seconds)
{
    std::optional<bool> outcome;
    page.startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
    waitFor([&] { return outcome.has_value(); }, seconds);
    return outcome.value_or(false);
}

// The error argument is ignored, so the caller gets whatever value came with it. A script that
// never answers within the wait yields a default Value.
base::Value evaluate(XQWebView& page, const std::string& script)
{
    bool done = false;
    base::Value result;
    page.evaluateJavaScript(script, [&](const base::Value& value, const std::optional<web::WebError>&) {
        result = value;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

BridgeMessages::BridgeMessages()
{
    // The handler captures this, so the recorder must stay at the same address while installed.
    // Nested recorders have to be destroyed in reverse order for the right handler to return.
    m_previous = XQWebView::bridge().install(
        [this](XQWebView&, const base::Value& body) { messages.push_back(body); });
}

BridgeMessages::~BridgeMessages()
{
    XQWebView::bridge().install(std::move(m_previous));
}

// Counts from construction, not from this call: with one message already stored, waiting for 2
// needs just one more.
bool BridgeMessages::waitForCount(size_t count)
{
    return waitFor([&] { return messages.size() >= count; });
}

// Server --------------------------------------------------------------------------------------------

LoopbackServer::LoopbackServer(std::string body)
    : m_body(std::move(body))
{
    m_server = soup_server_new(nullptr, nullptr);
    // The null path makes this handler answer every path with the same body.
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
            auto* self = static_cast<LoopbackServer*>(data);
            const char* cookie
                = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
            // A request without a cookie adds an empty string, so the entries stay in step with
            // the order of requests.
            self->cookieHeaders.push_back(cookie ? cookie : "");
            soup_server_message_set_status(message, 200, nullptr);
            // The body is copied into the message, so the response does not depend on m_body
            // afterwards.
            soup_server_message_set_response(
                message, "text/html", SOUP_MEMORY_COPY, self->m_body.data(), self->m_body.size());
        },
        this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose, and the real number is read from the listening URI below. If
    // listening fails, m_port keeps its initial value.
    if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        g_clear_error(&error);
        return;
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer()
{
    // Disconnecting first stops the handler from being called with a pointer to this object once
    // it is gone.
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace enginetest
