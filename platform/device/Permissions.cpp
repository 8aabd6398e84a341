/*
 * Plays the permission dialogs of a simulated device: it keeps a state per resource and turns
 * scripted answers into new states. request() either reports a known state or asks, which leads
 * through resolve() at once or, for Hold, parks the completion until answerPending(). Completions
 * go through base::post(), and an outcome is stored before it is posted, so state() can show it
 * before the completion runs.
 */
#include "platform/device/Permissions.h"

#include "platform/base/RunLoop.h"

#include <array>
#include <utility>

namespace device {

namespace {

    // Read in both directions, by valueNamed() and nameOf(). The array size must equal the number
    // of rows: a spare row would hold a null text, which valueNamed() would compare with the name.
    constexpr std::array<std::pair<Resource, const char*>, 7> resourceNames { {
        { Resource::Camera, "camera" },
        { Resource::Photos, "photos" },
        { Resource::PhotosAdd, "photosAdd" },
        { Resource::Microphone, "microphone" },
        { Resource::Contacts, "contacts" },
        { Resource::Location, "location" },
        { Resource::Notifications, "notifications" },
    } };

    // The words differ from the enum names in places: Authorized is "granted", NotDetermined is
    // "undetermined".
    constexpr std::array<std::pair<PermissionState, const char*>, 5> stateNames { {
        { PermissionState::NotDetermined, "undetermined" },
        { PermissionState::Restricted, "restricted" },
        { PermissionState::Denied, "denied" },
        { PermissionState::Authorized, "granted" },
        { PermissionState::Limited, "limited" },
    } };

    template <class T, size_t N>
    std::optional<T> valueNamed(const std::array<std::pair<T, const char*>, N>& table, std::string_view name)
    {
        for (const auto& [value, text] : table) {
            if (name == text)
                return value;
        }
        return std::nullopt;
    }

    template <class T, size_t N>
    const char* nameOf(const std::array<std::pair<T, const char*>, N>& table, T value)
    {
        for (const auto& [candidate, text] : table) {
            if (candidate == value)
                return text;
        }
        // Reached for a value without a row in the table, so a new enum value needs its row as
        // well.
        return "";
    }

} // namespace

std::optional<Resource> resourceNamed(std::string_view name)
{
    return valueNamed(resourceNames, name);
}

const char* resourceName(Resource resource)
{
    return nameOf(resourceNames, resource);
}

std::optional<PermissionState> permissionStateNamed(std::string_view name)
{
    return valueNamed(stateNames, name);
}

const char* permissionStateName(PermissionState state)
{
    return nameOf(stateNames, state);
}

// Shares three words with the states but not the rest: "hold" is an answer only, "restricted" a
// state only.
std::optional<ScriptedAnswer> scriptedAnswerNamed(std::string_view name)
{
    if (name == "granted")
        return ScriptedAnswer::Grant;
    if (name == "denied")
        return ScriptedAnswer::Deny;
    if (name == "limited")
        return ScriptedAnswer::Limit;
    if (name == "hold")
        return ScriptedAnswer::Hold;
    return std::nullopt;
}

PermissionState Permissions::state(Resource resource) const
{
    auto found = m_states.find(resource);
    return found == m_states.end() ? PermissionState::NotDetermined : found->second;
}

void Permissions::setState(Resource resource, PermissionState state)
{
    m_states[resource] = state;
}

void Permissions::setScriptedAnswer(Resource resource, ScriptedAnswer answer)
{
    m_answers[resource] = answer;
}

ScriptedAnswer Permissions::scriptedAnswer(Resource resource) const
{
    auto found = m_answers.find(resource);
    return found == m_answers.end() ? ScriptedAnswer::Grant : found->second;
}

// Limit has a meaning of its own for Photos alone: there it gives Limited, for Camera it gives
// Authorized. Hold would fall through to Authorized, so both callers deal with it before they
// call.
PermissionState Permissions::resolve(Resource resource, ScriptedAnswer answer)
{
    PermissionState state = PermissionState::Authorized;
    if (answer == ScriptedAnswer::Deny)
        state = PermissionState::Denied;
    else if (answer == ScriptedAnswer::Limit)
        state = resource == Resource::Photos ? PermissionState::Limited : PermissionState::Authorized;
    m_states[resource] = state;
    return state;
}

void Permissions::request(Resource resource, Completion completion)
{
    // Calling an empty std::function throws, and the request must still be asked and recorded, so
    // a function that does nothing takes its place.
    if (!completion)
        completion = [](PermissionState) {};
    PermissionState current = state(resource);
    if (current != PermissionState::NotDetermined) {
        base::post([completion = std::move(completion), current] { completion(current); });
        return;
    }
    // Counts questions, not requests: a resource with a known state has returned above. A held
    // resource stays undetermined, so two requests on hold count as two.
    ++m_asked[resource];
    ScriptedAnswer answer = scriptedAnswer(resource);
    if (answer == ScriptedAnswer::Hold) {
        m_pending[resource].push_back(std::move(completion));
        return;
    }
    PermissionState outcome = resolve(resource, answer);
    base::post([completion = std::move(completion), outcome] { completion(outcome); });
}

void Permissions::requestFullAccuracy(std::function<void(bool full)> completion)
{
    if (!completion)
        return;
    // Nobody is asked for location itself here: without an Authorized location the answer is
    // false. If accuracy is already full, the scripted answer plays no part.
    if (m_reducedAccuracy && m_fullAccuracyAnswer == ScriptedAnswer::Grant
        && state(Resource::Location) == PermissionState::Authorized)
        m_reducedAccuracy = false;
    bool full = !m_reducedAccuracy && state(Resource::Location) == PermissionState::Authorized;
    base::post([completion = std::move(completion), full] { completion(full); });
}

size_t Permissions::pendingCount(Resource resource) const
{
    auto found = m_pending.find(resource);
    return found == m_pending.end() ? 0 : found->second.size();
}

void Permissions::answerPending(Resource resource, ScriptedAnswer answer)
{
    auto found = m_pending.find(resource);
    if (found == m_pending.end() || found->second.empty())
        return;
    // The list is emptied first, so pendingCount() is 0 from here on though the completions have
    // yet to run.
    std::vector<Completion> waiting = std::exchange(found->second, {});
    // Hold as the answer releases the waiting requests with NotDetermined and records nothing, so
    // the next request asks again. Any other answer is resolved once for all of them.
    PermissionState outcome
        = answer == ScriptedAnswer::Hold ? PermissionState::NotDetermined : resolve(resource, answer);
    for (auto& completion : waiting)
        base::post([completion = std::move(completion), outcome] { completion(outcome); });
}

int Permissions::askedCount(Resource resource) const
{
    auto found = m_asked.find(resource);
    return found == m_asked.end() ? 0 : found->second;
}

void Permissions::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    for (const auto& [key, value] : json.items()) {
        auto resource = resourceNamed(key);
        // "answers" and "reducedAccuracy" are no resource names, so they drop out here and are
        // read below.
        if (!resource || !value.is_string())
            continue;
        if (auto state = permissionStateNamed(value.get<std::string>()))
            m_states[*resource] = *state;
    }
    if (auto answers = json.find("answers"); answers != json.end() && answers->is_object()) {
        for (const auto& [key, value] : answers->items()) {
            auto resource = resourceNamed(key);
            if (!resource || !value.is_string())
                continue;
            if (auto answer = scriptedAnswerNamed(value.get<std::string>()))
                m_answers[*resource] = *answer;
        }
    }
    if (auto reduced = json.find("reducedAccuracy"); reduced != json.end() && reduced->is_boolean())
        m_reducedAccuracy = reduced->get<bool>();
}

void Permissions::reset()
{
    m_states.clear();
    m_answers.clear();
    // Held completions are dropped without being called.
    m_pending.clear();
    m_asked.clear();
    m_reducedAccuracy = false;
    m_fullAccuracyAnswer = ScriptedAnswer::Grant;
}

} // namespace device
