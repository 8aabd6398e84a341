// The permission methods of the device operation: names of the page to the permission manager.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "platform/ui/Application.h"

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Entries that are not strings are dropped, while order and duplicates stay: ["camera", 3,
// "camera"] gives two names. requestPermission counts these names, not the raw list, so a dropped
// entry cannot hold up its answer.
std::vector<std::string> namesOf(const XQModuleMethodContext& context)
{
    std::vector<std::string> names;
    base::Value list = arrayValueForKey(context.param(), "list", base::Value::array());
    for (const auto& entry : list) {
        if (entry.is_string())
            names.push_back(entry.get<std::string>());
    }
    return names;
}

} // namespace

// The state of one requestPermission call. The completions share ownership of it, so it lasts
// until the last of them is released, even if the operation is gone by then.
struct XQKIVDeviceOperation::PermissionRequest {
    Context context;
    // How many entries complete the answer; it has to be set before the first entry is added.
    size_t expected = 0;
    base::Value list = base::Value::array();
    // Set by a refusal and read once after the answer, so several refused names open the settings
    // page a single time.
    bool shouldOpenSetting = false;
    bool answered = false;
};

// Reads the current state and returns it directly, without going through the context's callback. A
// null context gives an empty array.
base::Value XQKIVDeviceOperation::hasPermission(const Context& context)
{
    base::Value result = base::Value::array();
    if (!context)
        return result;
    for (const std::string& name : namesOf(*context)) {
        bool undetermined = false;
        // These starting values are the result for a name that matches no branch: granted true,
        // undetermined false.
        bool allowed = true;
        base::Value entry { { "name", name } };
        if (name == "camera") {
            allowed = XQPermissionManager::cameraAllowed(&undetermined);
        } else if (name == "photos") {
            bool limited = false;
            allowed = XQPermissionManager::photosAllowed(&undetermined, &limited);
            entry["limited"] = limited;
        } else if (name == "photos-w") {
            allowed = XQPermissionManager::photosAddAllowed(&undetermined);
        } else if (name == "microphone") {
            // Matched by prefix, so a longer name that begins with "contacts" gets the same check;
            // the entry still carries the name as the page wrote it.
            allowed = XQPermissionManager::microphoneAllowed(&undetermined);
        } else if (startsWith(name, "contacts")) {
            allowed = XQPermissionManager::contactsAllowed(&undetermined);
        } else if (name == "location" || name == "locationAlways") {
            bool reduced = false;
            allowed = XQPermissionManager::locationAllowed(&undetermined, &reduced);
            entry["reducedAccuracy"] = reduced;
        } else if (name == "notification") {
            // This check is called without the undetermined flag, so a notification entry reports
            // undetermined as false.
            allowed = XQPermissionManager::notificationAllowed();
        }
        // A permission the user has not decided on must not count as granted, whatever the check
        // returned: allowed true with undetermined true gives granted false.
        entry["granted"] = allowed && !undetermined;
        entry["undetermined"] = undetermined;
        result.push_back(std::move(entry));
    }
    return result;
}

// Collects one result and sends the combined answer when the last one arrives. For ["camera",
// "foo"], "foo" is added at once and makes 1 of 2; the camera completion brings the list to 2 and
// triggers the answer. Each name must add exactly one entry: an extra one would answer too early,
// a missing one would leave the page waiting. It is static, so completions need no operation
// object.
void XQKIVDeviceOperation::addPermissionEntry(const std::shared_ptr<PermissionRequest>& request,
    const std::string& name, bool granted, base::Value extra)
{
    if (request->answered)
        return;
    base::Value entry { { "name", name }, { "granted", granted } };
    if (extra.is_object())
        entry.update(extra);
    request->list.push_back(std::move(entry));
    if (request->list.size() < request->expected)
        return;
    // Set before the callback, so that an entry added while the answer is being delivered is
    // ignored.
    request->answered = true;
    request->context->callbackWithRet(base::Value { { "list", request->list } }, std::nullopt, true);
    if (request->shouldOpenSetting)
        ui::Application::shared().openURL(settingsURL);
}

void XQKIVDeviceOperation::requestPermission(const Context& context)
{
    if (!context)
        return;
    auto request = std::make_shared<PermissionRequest>();
    request->context = context;
    std::vector<std::string> names = namesOf(*context);
    // Fixed before the loop because some names add their entry immediately. With 0 still here, the
    // first entry would already satisfy the count and send an incomplete answer.
    request->expected = names.size();
    if (names.empty()) {
        // Nothing to ask: the page still gets its (empty) answer.
        request->answered = true;
        context->callbackWithRet(base::Value { { "list", base::Value::array() } }, std::nullopt, true);
        return;
    }
    // The completions hold the request, not this object: a page gone meanwhile is answered into
    // nothing by its context.
    auto add = [request](const std::string& name, bool granted, base::Value extra = base::Value::object()) {
        addPermissionEntry(request, name, granted, std::move(extra));
    };
    auto& manager = *XQPermissionManager::sharedManager();
    for (const std::string& name : names) {
        // Captures by reference, including the loop's name, so it may be called only within the
        // current iteration and must not be stored in a completion.
        auto refused = [&] {
            request->shouldOpenSetting = true;
            add(name, false);
        };
        if (name == "camera") {
            // A negative check means no request is made: the entry is added as refused and the
            // settings page is opened later. Otherwise the request's own result decides. The
            // photos, microphone, contacts and location branches follow the same pattern.
            if (!XQPermissionManager::cameraAllowed())
                refused();
            else
                XQPermissionManager::requestCameraPermission(
                    [add, name](bool granted) { add(name, granted); });
        } else if (name == "photos" || name == "photos-w") {
            bool allowed = name == "photos" ? XQPermissionManager::photosAllowed()
                                            : XQPermissionManager::photosAddAllowed();
            if (!allowed) {
                refused();
                continue;
            }
            // Copies the name, since the completion may run after the loop and its list of names
            // have ended. Both photo requests share it, but only "photos" reports "limited".
            auto done = [add, name](bool granted, bool limited) {
                add(name, granted,
                    name == "photos" ? base::Value { { "limited", limited } } : base::Value::object());
            };
            if (name == "photos")
                XQPermissionManager::requestPhotosPermission(done);
            else
                XQPermissionManager::requestPhotosAddPermission(done);
        } else if (name == "microphone") {
            if (!XQPermissionManager::microphoneAllowed())
                refused();
            else
                XQPermissionManager::requestMicrophonePermission(
                    [add, name](bool granted) { add(name, granted); });
        } else if (startsWith(name, "contacts")) {
            if (!XQPermissionManager::contactsAllowed())
                refused();
            else
                XQPermissionManager::requestContactsPermission(
                    [add, name](bool granted, std::optional<std::string>) { add(name, granted); });
        } else if (name == "location" || name == "locationAlways") {
            if (!XQPermissionManager::locationAllowed()) {
                refused();
                continue;
            }
            // The second argument is true only for "locationAlways". Passing m_lifetime ties the
            // request to this operation, and dispose cancels by the same token.
            manager.requestLocationPermission(
                [add, name](bool granted, bool reduced) {
                    add(name, granted, { { "reducedAccuracy", reduced } });
                },
                name == "locationAlways", m_lifetime);
        } else if (startsWith(name, "locationFullAccuracy")) {
            // A refusal is answered too (granted false, accuracy still reduced), so that the
            // combined answer always comes.
            manager.requestLocationFullAccuracyPermission(
                [add, name](bool granted, bool reduced) {
                    // Counts as granted only when accuracy is no longer reduced: granted true with
                    // reduced true is reported as granted false.
                    add(name, granted && !reduced, { { "reducedAccuracy", reduced } });
                },
                stringValueForKey(context->param(), "purposeKey", ""));
        } else if (name == "notification") {
            // This check delivers its result through a callback, so the refusal is written out
            // here with the request captured by value; the local refused closure would refer to
            // variables that may be gone. Only after a positive check is the actual request made,
            // and its completion adds the entry.
            XQPermissionManager::notificationAllowed([add, name, request](bool granted, bool) {
                if (!granted) {
                    request->shouldOpenSetting = true;
                    add(name, false);
                    return;
                }
                XQPermissionManager::sharedManager()->requestNotificationPermission(
                    [add, name](bool allowed, std::optional<std::string>) { add(name, allowed); });
            });
        } else {
            // A name without a branch is granted at once, which also keeps the count of entries
            // complete.
            add(name, true);
        }
    }
}
