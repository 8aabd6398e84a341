#pragma once

#include "platform/base/Bundle.h"

#include <optional>
#include <string>
#include <string_view>

// Where the engine's own files are: the engine bundle inside the main bundle ("xq/Engine.bundle"
// when that folder exists, else "Engine.bundle") with the images of the engine's interface, the
// notification sound, the enciphered page-side framework scripts and the localised message
// tables, and the application's module list. No other class spells these names. Any thread.
class XQEngineResource {
public:
    XQEngineResource() = delete;

    // Decided anew on every call.
    static std::string engineBundlePath();
    // Opened from engineBundlePath() on the first call and kept for the process.
    static const base::Bundle& engineBundle();
    // engineBundlePath() joined with the name; the file need not exist.
    static std::string filePathInEngineBundle(std::string_view fileName);
    static std::string nativeEngineBundlePath();
    // "xq/module.json" in the main bundle when it exists, else "module.json".
    static std::string moduleJsonPath();

    static std::string notificationSoundPath() { return filePathInEngineBundle("notification.caf"); }
    static std::string refreshArrowImagePath() { return filePathInEngineBundle("blueArrow.png"); }
    static std::string refreshFooterArrowImagePath() { return filePathInEngineBundle("blueArrowFooter.png"); }
    static std::string backArrowImagePath() { return filePathInEngineBundle("back.png"); }
    static std::string closeImagePath() { return filePathInEngineBundle("close.png"); }
    static std::string qrBgImagePath() { return filePathInEngineBundle("qrbg.png"); }
    static std::string qrLineImagePath() { return filePathInEngineBundle("qrline.png"); }
    static std::string baseJsPath() { return filePathInEngineBundle("base.js"); }
    static std::string kivJsPath() { return filePathInEngineBundle("kiv.js"); }
    static std::string tapmodeJsPath() { return filePathInEngineBundle("tapmode.js"); }

    // The localised message table "EngineLocalizable" of a language ("en", "zh-Hans") in the
    // kept engine bundle: <language>.lproj/EngineLocalizable.json, a JSON object from the
    // engine's Chinese source texts to the language's texts.
    static std::string localizedStringsTablePath(std::string_view language);

    // The text of an enciphered framework script (baseJsPath() and the others): the file's bytes
    // deciphered with XQRC4 under the build's framework key; none when the file is missing or
    // does not decipher to UTF-8 text.
    static std::optional<std::string> frameworkScriptAtPath(const std::string& path);

    // Tests: forgets the kept engine bundle, so that the next engineBundle() opens it anew.
    static void resetForTesting();
};

// The engine's message for the key (the engine's Chinese source text) in the user's language,
// from the engine bundle's table "EngineLocalizable"; the key itself when there is no entry.
std::string engineLocalizedString(std::string_view key);
