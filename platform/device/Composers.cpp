/*
 * Plays the user's part in compose and pick sheets: each present call records itself, wraps the
 * completion in a closure and passes it to answer, which posts it or keeps it for finishPending.
 * The closures read the result when they run, so a setter called after presenting can still decide
 * the answer.
 */
#include "platform/device/Composers.h"

#include "platform/base/RunLoop.h"
#include "platform/device/RecordLog.h"

namespace device {

void Composers::answer(std::function<void()> work)
{
    if (m_hold) {
        m_pending.push_back(std::move(work));
        return;
    }
    base::post(std::move(work));
}

void Composers::presentMessage(Message message, ComposeCompletion completion)
{
    appendRecord(m_messages, std::move(message));
    // Captures this, so the object must outlive the posted answer; an empty completion is
    // accepted.
    answer([this, completion = std::move(completion)] {
        if (completion)
            completion(m_messageResult);
    });
}

void Composers::presentMail(Mail mail, ComposeCompletion completion)
{
    appendRecord(m_mails, std::move(mail));
    answer([this, completion = std::move(completion)] {
        if (completion)
            completion(m_mailResult);
    });
}

void Composers::presentContactPicker(PickCompletion completion)
{
    ++m_pickers;
    answer([this, completion = std::move(completion)] {
        if (completion)
            completion(m_contact);
    });
}

void Composers::finishPending()
{
    // The list is emptied before a closure runs, so a completion that presents again while holding
    // joins the next batch, not the vector being walked.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& work : pending)
        work();
}

void Composers::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    if (auto text = json.find("canSendText"); text != json.end() && text->is_boolean())
        m_canSendText = text->get<bool>();
    if (auto mail = json.find("canSendMail"); mail != json.end() && mail->is_boolean())
        m_canSendMail = mail->get<bool>();
    if (auto contact = json.find("contact"); contact != json.end() && contact->is_object()) {
        auto text = [&contact](const char* key) {
            auto found = contact->find(key);
            return found != contact->end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        Contact picked { text("firstName"), text("lastName"), text("phone") };
        // The object replaces the whole contact: one with only "phone" gets empty names.
        m_contact = picked;
    }
}

void Composers::reset()
{
    m_canSendText = m_canSendMail = true;
    m_hold = false;
    m_messageResult = m_mailResult = ComposeResult::Sent;
    m_contact.reset();
    m_messages.clear();
    m_mails.clear();
    m_pickers = 0;
    // Held completions are dropped without being called.
    m_pending.clear();
}

} // namespace device
