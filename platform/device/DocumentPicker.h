#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

class PickerScreen;

// The system document picker of the simulated device. Its documents are the regular files of one
// folder, named by the "documents" entry of the device profile:
//   "documents": { "folder": "documents/phone", "available": true }
// A relative folder is found beside the profiles (in the profile directories, the first that has
// it); "available" false is a device without a document picker. When shown, the picker lists the
// folder's files by name on the picker screen (PickerScreen.h); the user's tap on one answers its
// path, Cancel answers none. Each presentation's type identifiers are recorded. Main thread.
class DocumentPicker {
public:
    using Completion = std::function<void(std::optional<std::string> path)>; // none: cancelled

    // Applies the profile's "documents" object; other values are skipped.
    void load(const base::Value& json);
    bool isAvailable() const { return m_available; }
    // The folder the documents come from (empty: none, the picker lists nothing).
    const std::string& folder() const { return m_folder; }
    // The paths of the documents the picker lists, in the order shown.
    std::vector<std::string> documents() const;

    // Shows the picker for documents of the given types over what the key window shows; the
    // completion runs once, after the picker has gone. The screen is handed back so that its owner
    // may close it (answering none) when it goes first.
    std::shared_ptr<PickerScreen> present(std::vector<std::string> documentTypes, Completion completion);

    int presentationCount() const { return m_presentationCount; }
    // The type identifiers of the most recent presentations (at most recordLogLimit), oldest first.
    const std::vector<std::vector<std::string>>& presentations() const { return m_presentations; }

    void reset();

private:
    bool m_available = true;
    std::string m_folder;
    int m_presentationCount = 0;
    std::vector<std::vector<std::string>> m_presentations;
};

} // namespace device
