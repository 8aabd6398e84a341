/*
 * Turns page calls into operations on the simulated device's audio session and answers with their
 * results. The setters pass the session's optional error to answerOutcome, where success and
 * failure get their shape, while the getters wrap the current category or a list of names
 * directly. Option names run through optionsMask, which folds the bits from getAVAudioOptions into
 * the one mask setCategory takes. The module holds no state of its own, so a change made through
 * one instance is seen by the others.
 */
#include "modules/device/systemmodules/VLAVAudioSession.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Log.h"
#include "platform/device/SimulatedDevice.h"

#include <array>
#include <utility>

XQ_REGISTER_CLASS(VLAVAudioSession, XQModule)
{
    cls.instanceMethod("jsmethod_setAudioSessionActive:", &VLAVAudioSession::jsmethod_setAudioSessionActive);
    cls.instanceMethod(
        "jsmethod_getAudioSessionCategory:", &VLAVAudioSession::jsmethod_getAudioSessionCategory);
    cls.instanceMethod("jsmethod_availableCategories:", &VLAVAudioSession::jsmethod_availableCategories);
    cls.instanceMethod("jsmethod_availableModes:", &VLAVAudioSession::jsmethod_availableModes);
    cls.instanceMethod(
        "jsmethod_setAudioSessionCategory:", &VLAVAudioSession::jsmethod_setAudioSessionCategory);
    cls.instanceMethod("jsmethod_setAudioSessionMode:", &VLAVAudioSession::jsmethod_setAudioSessionMode);
}

namespace {

device::AudioSession& session()
{
    return device::SimulatedDevice::shared().audioSession();
}

// {"status": true}, or {"status": false} with the error; final.
void answerOutcome(XQModuleMethodContext& context, const std::optional<device::AudioSession::Error>& error)
{
    // No error means success. The early return keeps the call to a single final answer.
    if (!error) {
        context.callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
        return;
    }
    context.callbackWithRet(base::Value { { "status", false } },
        base::Value { { "code", error->code }, { "msg", error->description } }, true);
}

base::Value listOf(const std::vector<std::string>& names)
{
    // Starts as an array, so an empty list of names is still answered as an array.
    base::Value list = base::Value::array();
    for (const auto& name : names)
        list.push_back(name);
    return list;
}

} // namespace

uint64_t VLAVAudioSession::getAVAudioOptions(const std::string& name)
{
    // The value 17 is 16 together with the mix bit 1, so this option also brings in mixing with
    // others.
    static constexpr std::array<std::pair<std::string_view, uint64_t>, 7> options { {
        { "AVAudioSessionCategoryOptionMixWithOthers", 1 },
        { "AVAudioSessionCategoryOptionDuckOthers", 2 },
        { "AVAudioSessionCategoryOptionAllowBluetooth", 4 },
        { "AVAudioSessionCategoryOptionDefaultToSpeaker", 8 },
        { "AVAudioSessionCategoryOptionInterruptSpokenAudioAndMixWithOthers", 17 },
        { "AVAudioSessionCategoryOptionAllowBluetoothA2DP", 32 },
        { "AVAudioSessionCategoryOptionAllowAirPlay", 64 },
    } };
    // Names are compared whole and by case: "DuckOthers" without its prefix matches no entry and
    // ends at the 1 below.
    for (const auto& [option, value] : options) {
        if (name == option)
            return value;
    }
    return 1;
}

uint64_t VLAVAudioSession::optionsMask(const base::Value& options)
{
    // Handled apart because the loop below would leave the mask at 0 for an empty list.
    if (!options.is_array() || options.empty())
        return 1;
    // Begins at 0, so the mix bit is set only when an entry brings it. The names for DuckOthers
    // and AllowBluetooth give 2 | 4 = 6; one more entry that is not a string adds 1 and gives 7.
    uint64_t mask = 0;
    for (const auto& option : options)
        mask |= option.is_string() ? getAVAudioOptions(option.get<std::string>()) : 1;
    return mask;
}

void VLAVAudioSession::jsmethod_setAudioSessionActive(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // A call without "active" activates the session.
    auto error = session().setActive(boolValueForKey(context->param(), "active", true));
    if (error)
        base::Log::line("AudioSession setActive error:" + error->description);
    answerOutcome(*context, error);
}

void VLAVAudioSession::jsmethod_getAudioSessionCategory(const std::shared_ptr<XQModuleMethodContext>& context)
{
    context->callbackWithRet(base::Value { { "currentCategory", session().category() } }, std::nullopt, true);
}

void VLAVAudioSession::jsmethod_availableCategories(const std::shared_ptr<XQModuleMethodContext>& context)
{
    context->callbackWithRet(
        base::Value { { "availableCategories", listOf(device::AudioSession::availableCategories()) } },
        std::nullopt, true);
}

void VLAVAudioSession::jsmethod_availableModes(const std::shared_ptr<XQModuleMethodContext>& context)
{
    context->callbackWithRet(
        base::Value { { "availableModes", listOf(device::AudioSession::availableModes()) } }, std::nullopt,
        true);
}

void VLAVAudioSession::jsmethod_setAudioSessionCategory(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string category = stringValueForKey(context->param(), "category", std::string());
    // An empty text, given or by default, ends the call before the session is touched.
    if (category.empty())
        return;
    // Leaving "options" out gives the mask 1, the same as sending an empty list.
    base::Value options = arrayValueForKey(
        context->param(), "options", base::Value::array({ "AVAudioSessionCategoryOptionMixWithOthers" }));
    // The session call is evaluated first, so the answer carries its actual outcome.
    answerOutcome(*context, session().setCategory(category, optionsMask(options)));
}

void VLAVAudioSession::jsmethod_setAudioSessionMode(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string mode = stringValueForKey(context->param(), "mode", std::string());
    if (mode.empty())
        return;
    // The session decides whether it takes the mode; an error it returns reaches the page as a
    // false status.
    answerOutcome(*context, session().setMode(mode));
}
