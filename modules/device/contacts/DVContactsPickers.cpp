// The contact picker: a record of the tapped property's contact, or the tapped phone number.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "modules/device/contacts/DVContacts.h"
#include "platform/device/ContactStore.h"
#include "platform/device/PickerScreen.h"

void DVContacts::openContactsUI(const base::Value& param)
{
    m_openContactsUICbid = integerValueForKey(param, "cbId", -1);
    presentPicker();
}

void DVContacts::jsmethod_openPhonesUI(const std::shared_ptr<XQModuleMethodContext>& context)
{
    m_openPhonesUIContext = context;
    presentPicker();
}

void DVContacts::presentPicker()
{
    // One picker shows: a second call puts a fresh one in place of the first (both targets stay
    // set, and the tap answers both).
    if (auto shown = m_pickerScreen.lock())
        shown->close();
    std::weak_ptr<DVContacts> weak = std::static_pointer_cast<DVContacts>(shared_from_this());
    m_pickerScreen = store().picker().present([weak](const device::ContactProperty& property) {
        if (auto self = weak.lock())
            self->contactPickerDidSelectContactProperty(property);
    });
}

void DVContacts::dispose()
{
    if (auto shown = m_pickerScreen.lock())
        shown->close();
    XQModule::dispose();
}

void DVContacts::contactPickerDidSelectContactProperty(const device::ContactProperty& property)
{
    // Both answer one tap when both pickers were asked for.
    if (m_openContactsUICbid >= 0) {
        base::Value record = getContact(property.contact, property.key);
        record["status"] = true;
        sendResultEventWithCallbackId(m_openContactsUICbid, std::move(record), std::nullopt, true);
    }
    if (m_openPhonesUIContext) {
        // A tap on anything but a phone number has no number to give: the empty text.
        std::string phone = property.phoneNumberValue().value_or("");
        m_openPhonesUIContext->callbackWithRet(base::Value { { "phone", phone } }, std::nullopt, true);
    }
}
