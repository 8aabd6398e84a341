#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQModuleMethodContext;
namespace device {
class PickerScreen;
}

// The file picker module: the user picks one document from the device's document picker.
//
//   "chooseLocalFiles" -> after a pick {"status": true, "localfiles": [{"filePath", "fileName",
//       "fileSize"}]}; "fileSize" is kilobytes with two decimals ("1.50" for 1,536 bytes, "0.00"
//       for a file that cannot be read). A device without a picker: {"status": false} with
//       {"message": "不支持"}. A cancelled picker answers nothing.
//
// Only the latest call's context is kept; the picker's answer goes to it, finally. The picker is
// the simulated device's drawn screen, answered by the user's tap; it closes with the page. Main
// thread.
class XQMtlFile : public XQModule {
public:
    void jsmethod_chooseLocalFiles(const std::shared_ptr<XQModuleMethodContext>& context);
    void dispose() override;

    // The document types offered to the picker, in order (some twice, as the platform is given them).
    static const std::vector<std::string>& documentTypes();
    // The picked file's name: its path's last component.
    static std::string getFileName(const std::string& path);
    // Kilobytes with two decimals, computed in single precision.
    static std::string fileSizeText(const std::string& path);

private:
    void didPickDocument(const std::string& path);

    std::shared_ptr<XQModuleMethodContext> m_command;
    std::weak_ptr<device::PickerScreen> m_pickerScreen;
};
