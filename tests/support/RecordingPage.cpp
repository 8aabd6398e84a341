/*
 * Gives an event listener a page that keeps the answers sent to it instead of passing them to a
 * script. Both send methods append to m_answers, and the queries return copies in order of
 * arrival.
 */
#include "tests/support/RecordingPage.h"

#include "XQEngine/bridge/XQEventListener.h"

namespace xqtest {

std::shared_ptr<RecordingPage> RecordingPage::create(std::shared_ptr<XQWidget> widget)
{
    auto page = std::make_shared<RecordingPage>(std::move(widget));
    // The listener takes a shared pointer to the page, which exists only after construction, so
    // this cannot move into the constructor.
    page->m_eventListener = XQEventListener::initWithWebView(page);
    return page;
}

RecordingPage::RecordingPage(std::shared_ptr<XQWidget> widget)
    : m_widget(std::move(widget))
{
}

std::shared_ptr<XQEventListener> RecordingPage::listener() const
{
    return std::dynamic_pointer_cast<XQEventListener>(m_eventListener);
}

void RecordingPage::listen(const std::string& event, int64_t cbId)
{
    // Needs a page made by create(), since only there is the listener set.
    listener()->addEventListener(event, base::Value::object(), cbId);
}

std::vector<RecordingPage::Answer> RecordingPage::answersFor(int64_t cbId) const
{
    std::vector<Answer> found;
    for (const auto& answer : m_answers) {
        // One callback may be answered several times: after answers to 7, 8 and 7, asking for 7
        // gives the first and third.
        if (answer.cbId == cbId)
            found.push_back(answer);
    }
    return found;
}

std::vector<base::Value> RecordingPage::returns() const
{
    std::vector<base::Value> values;
    // An answer without a value counts as null, so positions match the order of the answers.
    for (const auto& answer : m_answers)
        values.push_back(answer.ret.value_or(base::Value()));
    return values;
}

void RecordingPage::sendResultEventWithCallbackId(
    int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value>, bool doDelete)
{
    m_answers.push_back({ cbId, std::move(ret), doDelete });
}

void RecordingPage::sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
    int32_t, const std::optional<base::Value>&, bool doDelete)
{
    // The data is kept as the return value, so both forms read alike in the queries.
    m_answers.push_back({ cbId, dataString, doDelete });
}

} // namespace xqtest
