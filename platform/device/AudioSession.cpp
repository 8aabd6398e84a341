/*
 * Keeps the session's settings in memory and checks category and mode against fixed lists of
 * names. Each setter reports through an optional error, where none means success, and a refused
 * value leaves the session as it was.
 */
#include "platform/device/AudioSession.h"

#include <algorithm>

namespace device {

namespace {

    // The platform's code for a bad parameter ('!prm' as four characters).
    constexpr int badParameter = 561017449;

    bool listed(const std::vector<std::string>& list, const std::string& name)
    {
        return std::find(list.begin(), list.end(), name) != list.end();
    }

} // namespace

const std::vector<std::string>& AudioSession::availableCategories()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> categories { "AVAudioSessionCategoryAmbient",
        "AVAudioSessionCategorySoloAmbient", "AVAudioSessionCategoryPlayback", "AVAudioSessionCategoryRecord",
        "AVAudioSessionCategoryPlayAndRecord", "AVAudioSessionCategoryMultiRoute" };
    return categories;
}

const std::vector<std::string>& AudioSession::availableModes()
{
    static const std::vector<std::string> modes { "AVAudioSessionModeDefault", "AVAudioSessionModeVoiceChat",
        "AVAudioSessionModeGameChat", "AVAudioSessionModeVideoRecording", "AVAudioSessionModeMeasurement",
        "AVAudioSessionModeMoviePlayback", "AVAudioSessionModeVideoChat", "AVAudioSessionModeSpokenAudio",
        "AVAudioSessionModeVoicePrompt" };
    return modes;
}

std::optional<AudioSession::Error> AudioSession::setActive(bool active)
{
    // Activation only records the flag; it does not depend on the category or mode.
    m_active = active;
    return std::nullopt;
}

std::optional<AudioSession::Error> AudioSession::setCategory(const std::string& category, uint64_t options)
{
    if (!listed(availableCategories(), category))
        return Error { badParameter,
            "The operation couldn't be completed. (unknown category " + category + ")" };
    m_category = category;
    // The option bits are stored unchecked and replace the earlier ones: setting 1 and then 2
    // leaves 2, not 3.
    m_options = options;
    return std::nullopt;
}

std::optional<AudioSession::Error> AudioSession::setMode(const std::string& mode)
{
    if (!listed(availableModes(), mode))
        return Error { badParameter, "The operation couldn't be completed. (unknown mode " + mode + ")" };
    m_mode = mode;
    return std::nullopt;
}

// The defaults come from the member initialisers in the class, so a new field needs one there to
// be reset properly.
void AudioSession::reset()
{
    *this = AudioSession();
}

} // namespace device
