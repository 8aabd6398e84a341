/*
 * Drives one platform WebSocket and turns its callbacks into delegate calls. The task holds the
 * socket and an Events object, which points back only weakly. open() resumes the socket, didOpen
 * starts a chain of single receives in which one message asks for the next, and didClose or a
 * failed didComplete sets the state to Closed and reports the end. Callbacks first turn their weak
 * reference into a strong one, which also keeps the task alive while its delegate runs.
 */
#include "XQEngine/network/XQWebSocketTask.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/RunLoop.h"

// The platform socket's events, forwarded to the task through a weak reference, so that nothing
// is delivered once the task is gone. A released task that was open hands its socket here to keep
// it until the close handshake it began has ended.
class XQWebSocketTask::Events : public net::WebSocketDelegate {
public:
    std::weak_ptr<XQWebSocketTask> owner;
    std::shared_ptr<net::WebSocket> closingSocket;

    void didOpen(net::WebSocket&, const std::string&) override
    {
        auto task = owner.lock();
        if (!task || task->m_readyState != Connecting)
            return;
        // Set before the delegate is called, so that a close from within webSocketDidOpen finds
        // the connection open and sends a close frame.
        task->m_readyState = Open;
        if (auto delegate = task->delegate())
            delegate->webSocketDidOpen(*task);
        // Asked for after the opening was reported, so the delegate hears of the opening before
        // the first message.
        task->receiveMessage();
    }

    void didClose(net::WebSocket&, int code, const std::optional<std::vector<uint8_t>>& reasonBytes) override
    {
        auto task = owner.lock();
        if (!task)
            return;
        task->m_readyState = Closed;
        // Set before the delegate runs; sendPing's callback reads it to avoid reporting the same
        // end twice.
        task->m_endReported = true;
        std::optional<std::string> reason;
        if (reasonBytes) {
            std::string text(reasonBytes->begin(), reasonBytes->end());
            if (isValidUTF8(text))
                reason = std::move(text);
        }
        if (auto delegate = task->delegate())
            delegate->webSocket(*task, static_cast<int64_t>(code), reason, true);
    }

    void didComplete(net::WebSocket&, const std::optional<net::URLError>& error) override
    {
        auto task = owner.lock();
        // A completion without an error leaves the state and the delegate alone.
        if (!task || !error)
            return;
        task->m_readyState = Closed;
        task->m_endReported = true;
        if (auto delegate = task->delegate())
            delegate->webSocket(*task, *error);
    }
};

// The owner link needs a finished shared pointer, so it is set here and not in the constructor,
// and before the socket receives the Events object.
std::shared_ptr<XQWebSocketTask> XQWebSocketTask::make(
    net::URLRequest request, std::vector<std::string> protocols)
{
    auto task = std::make_shared<XQWebSocketTask>(PrivateTag {});
    task->m_events = std::make_shared<Events>();
    task->m_events->owner = task;
    task->m_webSocketTask = net::WebSocket::create(std::move(request), std::move(protocols), task->m_events);
    return task;
}

std::shared_ptr<XQWebSocketTask> XQWebSocketTask::initWithURL(const std::string& url)
{
    return make(net::URLRequest(url), {});
}

std::shared_ptr<XQWebSocketTask> XQWebSocketTask::initWithURL(
    const std::string& url, const std::vector<std::string>& protocols)
{
    return make(net::URLRequest(url), protocols);
}

std::shared_ptr<XQWebSocketTask> XQWebSocketTask::initWithURLRequest(const net::URLRequest& request)
{
    return make(request, {});
}

XQWebSocketTask::~XQWebSocketTask()
{
    if (!m_webSocketTask)
        return;
    if (m_webSocketTask->state() == net::WebSocket::State::Completed)
        return;
    // Closing counts as open because the close handshake is still under way. A connection that
    // never opened has none to wait for, and its socket is not kept.
    bool wasOpen = m_readyState == Open || m_readyState == Closing;
    m_webSocketTask->cancel();
    if (wasOpen)
        m_events->closingSocket = m_webSocketTask;
}

void XQWebSocketTask::open()
{
    // A close before open() also lands here, so such a connection is not started afterwards.
    if (m_opened || m_closed || m_readyState != Connecting)
        return;
    m_opened = true;
    m_webSocketTask->resume();
}

void XQWebSocketTask::close()
{
    closeWithCode(1000, std::nullopt);
}

void XQWebSocketTask::closeWithCode(int64_t code, const std::optional<std::string>& reason)
{
    if (m_closed)
        return;
    std::optional<std::vector<uint8_t>> reasonBytes;
    if (reason)
        reasonBytes = std::vector<uint8_t>(reason->begin(), reason->end());
    // Checked before m_closed is set, so a refused close uses nothing up: after a refused code,
    // close() still works.
    if (auto refusal = net::WebSocket::closeFrameError(code, reasonBytes)) {
        refusal->failingURL = m_webSocketTask->originalRequest().url;
        reportFailure(*refusal);
        return;
    }
    m_closed = true;
    if (m_readyState == Open) {
        m_readyState = Closing;
        m_webSocketTask->cancel(code, reasonBytes);
        return;
    }
    // Still connecting (or never opened): the cancellation comes back as the failure.
    m_webSocketTask->cancel();
}

void XQWebSocketTask::send(const base::Value& message)
{
    // The ready state is not consulted; the message is handed to the platform socket in any state.
    if (message.is_string())
        m_webSocketTask->send(message.get<std::string>());
    else if (message.is_binary())
        m_webSocketTask->send(std::vector<uint8_t>(message.get_binary().begin(), message.get_binary().end()));
}

void XQWebSocketTask::sendPing()
{
    // Remembers whether the end was known when the ping was sent. Sent before the end and failing
    // after it, the ping stays silent; sent after the end, its failure is reported.
    bool endReportedBefore = m_endReported;
    m_webSocketTask->sendPing(
        [weak = weak_from_this(), endReportedBefore](std::optional<net::URLError> error) {
            auto task = weak.lock();
            if (!task || !error || (task->m_endReported && !endReportedBefore))
                return;
            if (auto delegate = task->delegate())
                delegate->webSocket(*task, *error);
        });
}

// The delegate is looked up when the posted call runs, so one set in the meantime gets the
// failure. The state and m_endReported stay as they are, since the connection goes on.
void XQWebSocketTask::reportFailure(const net::URLError& error)
{
    base::post([weak = weak_from_this(), error] {
        auto task = weak.lock();
        if (!task)
            return;
        if (auto delegate = task->delegate())
            delegate->webSocket(*task, error);
    });
}

void XQWebSocketTask::receiveMessage()
{
    m_webSocketTask->receive([weak = weak_from_this()](
                                 std::optional<net::WebSocketMessage> message, std::optional<net::URLError>) {
        auto task = weak.lock();
        // A receive that ends without a message is not issued again; the failure comes with
        // the socket's completion.
        if (!task || !message)
            return;
        if (auto delegate = task->delegate())
            delegate->webSocket(*task, *message);
        // Asked for even when no delegate is set, so that one set later hears the messages that
        // follow.
        task->receiveMessage();
    });
}
