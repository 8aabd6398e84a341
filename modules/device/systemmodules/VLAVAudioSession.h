#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <cstdint>
#include <memory>
#include <string>

class XQModuleMethodContext;

// The application's audio session (the simulated device's): active state, category with option
// names and mode, and the lists of categories and modes. Failures answer {"status": false} with
// {"code", "msg"} of the session's error; a missing "category" or "mode" gets no answer.
class VLAVAudioSession : public XQModule {
public:
    // An option name's bit; every other text counts 1 (mix with others).
    static uint64_t getAVAudioOptions(const std::string& name);
    // The mask of the "options" entries: the first one's bit, the others ORed in; 1 for none.
    static uint64_t optionsMask(const base::Value& options);

    void jsmethod_setAudioSessionActive(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getAudioSessionCategory(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_availableCategories(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_availableModes(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_setAudioSessionCategory(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_setAudioSessionMode(const std::shared_ptr<XQModuleMethodContext>& context);
};
