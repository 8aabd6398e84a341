#include "platform/device/DocumentPicker.h"

#include "platform/base/RunLoop.h"
#include "platform/device/RecordLog.h"

namespace device {

void DocumentPicker::present(std::vector<std::string> documentTypes, Completion completion)
{
    ++m_presentationCount;
    appendRecord(m_presentations, std::move(documentTypes));
    auto work = [this, completion = std::move(completion)] {
        if (completion)
            completion(m_picked);
    };
    if (m_hold) {
        m_pending.push_back(std::move(work));
        return;
    }
    base::post(std::move(work));
}

void DocumentPicker::finishPending()
{
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& work : pending)
        work();
}

void DocumentPicker::reset()
{
    m_available = true;
    m_hold = false;
    m_picked.reset();
    m_presentations.clear();
    m_presentationCount = 0;
    m_pending.clear();
}

} // namespace device
