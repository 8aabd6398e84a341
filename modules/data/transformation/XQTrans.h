#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// The transformation module: XML to a dictionary (XQTransXMLReader), and images and files moved
// between Base64 text and the sandbox. It keeps no state between calls; every operation runs on
// the main thread and answers once, finally.
//
//   "parse:"                {"data"} or {"path"}, "customKey" -> the dictionary itself
//   "saveImage:"            "base64Str", "imgPath" (a directory), "imgName" -> {"status"};
//                           "album" true also hands the image to the device's photo album
//   "decodeImgToBase64:"    "imgPath" -> {"status", "base64Str"} of the image encoded again
//   "jsmethod_saveFile:"    "base64Str", "filePath" (a directory), "fileName" -> {"status"}
//   "jsmethod_decodeFileToBase64:"  "filePath" -> {"status", "base64Str"} of the file's bytes
//
// A document the reader refuses for its depth or size answers {"msg": "xml nested too deeply"} or
// {"msg": "xml too large"} (a file too long is not read at all); one that yields no element, or
// that fails to convert in any other way, {"msg": "xml parse error"}.
//
// Paths go through the engine's confinement: sources for reading (a refused one reads as a missing
// file), the saved files for writing. Names ("imgName", "fileName") must be one path component: a
// name holding "/" or ".." is refused with {"msg": "文件名不合法"}. A saved file replaces a regular
// file in one step, never a folder; a write that is refused or fails answers {"status": false}
// with {"msg": "保存图片失败"} or {"msg": "保存文件失败"} instead of success.
class XQTrans : public XQModule {
public:
    void parse(const base::Value& param);
    void saveImage(const base::Value& param);
    void decodeImgToBase64(const base::Value& param);
    void jsmethod_saveFile(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_decodeFileToBase64(const std::shared_ptr<XQModuleMethodContext>& context);

private:
    static void saveToPhotoAlbum(const std::vector<uint8_t>& bytes);
    // The real path of the file `name` in the page's folder `directory`, when the page may write
    // it; nothing for an unsafe name or a refused place.
    std::optional<std::string> targetPath(const std::string& directory, const std::string& name) const;
};
