#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// The file information module: a file's attributes and its MD5 digest. Stateless; main thread;
// every answer is final.
//
//   "getFileInfo" {"path"} -> {"absPath", "fileSize" (bytes), "lastModified" (seconds since
//       1970, with fractions), "canRead", "canWrite"}; errors {"msg": "路径不能为空"} for an empty
//       path, {"msg": "解析文件失败"} when the item's attributes cannot be read.
//   "getFileMd5" {"path"} -> {"result": 32 lower-case hexadecimal digits}, the empty text for a
//       file that cannot be read; error {"msg": "路径不能为空"} for an empty path.
//
// Paths go through the engine's confinement for reading; a refused path reads as a missing file.
// "canWrite" is true only where the page may also write.
class fileInfo : public XQModule {
public:
    void jsmethod_getFileInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getFileMd5(const std::shared_ptr<XQModuleMethodContext>& context);

    // The digest of the file read in 256-byte pieces; nothing when it cannot be opened or read.
    static std::optional<std::string> getMD5(const std::string& path);
};
