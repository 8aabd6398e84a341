#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The application's audio session on the simulated device: active or not, a category with its
// option bits and a mode. A category or mode outside the lists is refused as the platform refuses
// it, with an error. Main thread.
class AudioSession {
public:
    struct Error {
        int code = 0;
        std::string description;
    };

    static const std::vector<std::string>& availableCategories();
    static const std::vector<std::string>& availableModes();

    bool isActive() const { return m_active; }
    std::optional<Error> setActive(bool active);
    const std::string& category() const { return m_category; }
    uint64_t categoryOptions() const { return m_options; }
    std::optional<Error> setCategory(const std::string& category, uint64_t options);
    const std::string& mode() const { return m_mode; }
    std::optional<Error> setMode(const std::string& mode);

    void reset();

private:
    bool m_active = false;
    std::string m_category = "AVAudioSessionCategorySoloAmbient";
    uint64_t m_options = 0;
    std::string m_mode = "AVAudioSessionModeDefault";
};

} // namespace device
