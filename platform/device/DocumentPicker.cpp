/*
 * Lists the plain files of one folder on a picker screen and turns the tapped row back into a
 * path. The profile entry settles the folder and availability; the folder is read anew for each
 * listing, while a shown picker keeps the listing it began with. Presentations are counted in
 * full, and their type identifiers go to a log.
 */
#include "platform/device/DocumentPicker.h"

#include "platform/base/FileUtils.h"
#include "platform/device/PickerScreen.h"
#include "platform/device/RecordLog.h"
#include "platform/ui/DeviceProfile.h"

namespace device {

void DocumentPicker::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    if (auto available = json.find("available"); available != json.end() && available->is_boolean())
        m_available = available->get<bool>();
    auto folder = json.find("folder");
    if (folder == json.end() || !folder->is_string())
        return;
    std::string named = folder->get<std::string>();
    // Kept as given first: an absolute or empty name stays so, and a relative one remains when no
    // search directory has it.
    m_folder = named;
    if (named.empty() || named.front() == '/')
        return;
    for (const auto& directory : ui::DeviceProfile::searchDirectories()) {
        std::string candidate = base::FileUtils::joinPath(directory, named);
        if (base::FileUtils::isDirectory(candidate)) {
            m_folder = candidate;
            return;
        }
    }
}

std::vector<std::string> DocumentPicker::documents() const
{
    std::vector<std::string> paths;
    if (m_folder.empty())
        return paths;
    auto names = base::FileUtils::listDirectory(m_folder);
    if (!names)
        return paths;
    for (const auto& name : *names) {
        std::string path = base::FileUtils::joinPath(m_folder, name);
        // Skips dot files and subfolders; the order of listDirectory is kept.
        if (!name.starts_with('.') && base::FileUtils::isFile(path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::shared_ptr<PickerScreen> DocumentPicker::present(
    std::vector<std::string> documentTypes, Completion completion)
{
    ++m_presentationCount;
    appendRecord(m_presentations, std::move(documentTypes));
    // Listed once, so that a row's index on the screen and in the completion means the same path
    // even if the folder changes meanwhile.
    std::vector<std::string> paths = documents();
    PickerScreen::Content content;
    content.title = "Documents";
    content.emptyText = "No Documents";
    PickerSection section;
    for (const auto& path : paths)
        section.rows.push_back({ path.substr(path.rfind('/') + 1), std::string() });
    content.sections.push_back(std::move(section));
    // The rows must be built before this, since the paths move into the closure here.
    return PickerScreen::present(std::move(content),
        [paths = std::move(paths), completion = std::move(completion)](
            std::optional<std::vector<PickerRowIndex>> picked) {
            if (!completion)
                return;
            // Cancelling, an empty choice and a row beyond the list all answer none.
            if (!picked || picked->empty() || picked->front().row >= paths.size()) {
                completion(std::nullopt);
                return;
            }
            completion(paths[picked->front().row]);
        });
}

// A picker already on screen is not closed; its closure owns the paths and completion it needs.
void DocumentPicker::reset()
{
    m_available = true;
    m_folder.clear();
    m_presentations.clear();
    m_presentationCount = 0;
}

} // namespace device
