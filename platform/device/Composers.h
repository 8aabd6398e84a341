#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

enum class ComposeResult { Sent, Cancelled, Saved, Failed };

struct Message {
    std::string body;
    std::vector<std::string> recipients;
};

struct MailAttachment {
    std::vector<uint8_t> data;
    std::string mimeType;
    std::string fileName;
};

struct Mail {
    std::vector<std::string> to;
    std::string subject;
    std::string htmlBody;
    std::vector<MailAttachment> attachments;
};

struct Contact {
    std::string firstName;
    std::string lastName;
    std::string phone;
};

// The message and mail composers and the contact picker of the simulated device, with
// programmatic results: what the simulated user does when one is shown (send, cancel ... or pick
// a contact, or cancel the picker), answered on the next turn of the main run loop, or held until
// finishPending(). Each presentation is recorded. Main thread.
class Composers {
public:
    using ComposeCompletion = std::function<void(ComposeResult)>;
    using PickCompletion = std::function<void(std::optional<Contact>)>; // none: cancelled

    bool canSendText() const { return m_canSendText; }
    void setCanSendText(bool can) { m_canSendText = can; }
    bool canSendMail() const { return m_canSendMail; }
    void setCanSendMail(bool can) { m_canSendMail = can; }

    // What the user does next; hold: nothing until finishPending().
    void setMessageResult(ComposeResult result) { m_messageResult = result; }
    void setMailResult(ComposeResult result) { m_mailResult = result; }
    void setHoldsAnswers(bool holds) { m_hold = holds; }
    // The contact the user picks next; none: the user cancels.
    void setPickedContact(std::optional<Contact> contact) { m_contact = std::move(contact); }

    void presentMessage(Message message, ComposeCompletion completion);
    void presentMail(Mail mail, ComposeCompletion completion);
    void presentContactPicker(PickCompletion completion);

    // The most recent presentations (at most recordLogLimit), oldest first.
    const std::vector<Message>& messages() const { return m_messages; }
    const std::vector<Mail>& mails() const { return m_mails; }
    int pickerCount() const { return m_pickers; }

    // Answers every held presentation with the current results.
    void finishPending();
    void load(const base::Value& json);
    void reset();

private:
    void answer(std::function<void()> work);

    bool m_canSendText = true;
    bool m_canSendMail = true;
    bool m_hold = false;
    ComposeResult m_messageResult = ComposeResult::Sent;
    ComposeResult m_mailResult = ComposeResult::Sent;
    std::optional<Contact> m_contact;
    std::vector<Message> m_messages;
    std::vector<Mail> m_mails;
    int m_pickers = 0;
    std::vector<std::function<void()>> m_pending;
};

} // namespace device
