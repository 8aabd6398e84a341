#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQModuleMethodContext;
namespace device {
class MusicExportSession;
class PickerScreen;
struct MusicTrack;
}

// The music library module: the library authorization, every song as a record (with an artwork
// thumbnail file on request), the music picker, the export of a song into a sandbox file and the
// module's cache folders under Library/Caches/VLMusic.
//
// Exports differ from a bare pass-through in two ways, both for the page's sake: an export that
// fails or is cancelled answers ret {"status": false} with err {"code": 4, "msg": ...} and leaves
// no partial file behind (which a later copy would otherwise answer as the stored song), and a
// page-given "savePath" must name a file its widget may write (pathForWriting): any other path
// answers code 5 and nothing is deleted or written there.
class VLMusic : public XQModule {
public:
    using Context = std::shared_ptr<XQModuleMethodContext>;

    // The cache places of the module, numbered as the folder table numbers them.
    enum class CachePlace {
        ThumbnailFile = 0,
        AudioFile = 1,
        ThumbnailFolder = 2,
        AudioFolder = 3,
        Root = 4
    };
    // The folder of the place, or for the two file places the file `name`.`extension` in it (the
    // folder is made when missing).
    static std::string cachePath(
        CachePlace place, const std::string& name = {}, const std::string& extension = {});
    // The file name of a song: the SHA-256 of its address text, 64 lower-case digits.
    static std::string fileNameForURL(const std::string& url);
    static const char* authorizationName(int status);

    void jsmethod_authorizationForMusic(const Context& context);
    void jsmethod_requestAuthorization(const Context& context);
    void jsmethod_scanMusic(const Context& context);
    void jsmethod_presentMusic(const Context& context);
    void jsmethod_copyToSandbox(const Context& context);
    void jsmethod_cancelCopyToSandbox(const Context& context);
    void jsmethod_cleanCach(const Context& context);

    bool isExporting() const { return static_cast<bool>(m_exportSession); }
    // The page went: the picker it opened goes too, with its "cancel" event.
    void dispose() override;

private:
    using RecordsCompletion = std::function<void(base::Value records)>;
    // The records of the songs (cloud items only when they count), writing the missing thumbnail
    // files on the global queue; `completion` gets the list on the main thread once all are written.
    void buildRecords(const std::vector<device::MusicTrack>& songs, bool cloudItemsCount,
        const std::optional<base::Value>& thumbnail, RecordsCompletion completion) const;

    std::shared_ptr<device::MusicExportSession> m_exportSession;
    std::optional<base::Value> m_presentThumbDict;
    Context m_presentContext;
    std::weak_ptr<device::PickerScreen> m_pickerScreen;
};
