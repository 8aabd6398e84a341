// The "$close" of a native page's "$websocket" for every close frame a peer sends, those that only
// report (1006, 1015) included: the page hears the code with "wasClean" true.

#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "tests/native/core/page/NativePageFixture.h"
#include "tests/support/LoopbackListening.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// A WebSocket peer on the main loop that writes one close frame as it stands on the wire, with
// the code the path names ("/close/1006"), as soon as a connection opens: libsoup's own close
// refuses the codes that only report.
class CloseFramePeer {
public:
    CloseFramePeer()
        : m_server(soup_server_new(nullptr, nullptr))
    {
        soup_server_add_websocket_handler(m_server, "/close", nullptr, nullptr, opened, this, nullptr);
        m_port = xqtest::listenOnLoopback(m_server);
    }
    ~CloseFramePeer()
    {
        soup_server_disconnect(m_server);
        for (SoupWebsocketConnection* connection : m_connections)
            g_object_unref(connection);
        g_object_unref(m_server);
    }
    CloseFramePeer(const CloseFramePeer&) = delete;
    CloseFramePeer& operator=(const CloseFramePeer&) = delete;

    bool isListening() const { return m_port != 0; }
    std::string url(int code) const
    {
        return "ws://127.0.0.1:" + std::to_string(m_port) + "/close/" + std::to_string(code);
    }

private:
    static void opened(
        SoupServer*, SoupServerMessage*, const char* path, SoupWebsocketConnection* connection, gpointer data)
    {
        auto* peer = static_cast<CloseFramePeer*>(data);
        peer->m_connections.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
        int code = std::atoi(path + sizeof("/close/") - 1);
        const guint8 frame[]
            = { 0x88, 0x02, static_cast<guint8>(code >> 8), static_cast<guint8>(code & 0xff) };
        GOutputStream* output
            = g_io_stream_get_output_stream(soup_websocket_connection_get_io_stream(connection));
        g_output_stream_write_all(output, frame, sizeof frame, nullptr, nullptr, nullptr);
        g_output_stream_flush(output, nullptr, nullptr);
    }

    SoupServer* m_server;
    unsigned m_port = 0;
    std::vector<SoupWebsocketConnection*> m_connections;
};

class QNTWebSocketCloseCodeTest : public xqtest::NativePageTest { };

// The page opens one socket per code; each peer closes with its code.
TEST_F(QNTWebSocketCloseCodeTest, EveryCloseFrameIsClean)
{
    CloseFramePeer peer;
    ASSERT_TRUE(peer.isListening());
    makePage();
    load("page.onStart(function () { window.closes = {}; window.errors = []; });");
    ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    base::RunLoop::main().setManualClock(false);
    const std::vector<int> codes = { 1000, 1001, 4000, 1006, 1015 };
    for (int code : codes) {
        std::string key = std::to_string(code);
        eval("(function () { var ws = document.createElement('$websocket', { url: "
            + base::toJSON(peer.url(code))
            + " });\n"
              "  ws.addEventListener('$close', function (e) {\n"
              "    (closes["
            + key + "] = closes[" + key
            + "] || []).push({ code: e.code, wasClean: e.wasClean }); });\n"
              "  ws.addEventListener('$error', function (e) { errors.push(e.message); });\n"
              "})()");
    }
    ASSERT_TRUE(waitFor([&] {
        return eval("Object.keys(closes).length + errors.length") == base::Value(codes.size());
    })) << base::toJSON(eval("[closes, errors]"));
    xqtest::runFor(0.3);
    EXPECT_EQ(eval("errors.length"), base::Value(0)) << base::toJSON(eval("errors"));
    for (int code : codes) {
        SCOPED_TRACE(code);
        base::Value heard = eval("closes[" + std::to_string(code) + "]");
        ASSERT_TRUE(heard.is_array()) << base::toJSON(eval("closes"));
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0]["code"], code);
        EXPECT_EQ(heard[0]["wasClean"], true);
    }
}

} // namespace
