#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The system document picker of the simulated device, with programmatic answers: when shown, the
// simulated user picks the file set with setPickedPath (the picker hands over its path) or, with
// none set, cancels. The answer comes on the next turn of the main run loop, or is held until
// finishPending(). A device may offer no picker at all (isAvailable false). Each presentation's
// type identifiers are recorded. Main thread.
class DocumentPicker {
public:
    using Completion = std::function<void(std::optional<std::string> path)>; // none: cancelled

    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    // The file the user picks next; none: the user cancels.
    void setPickedPath(std::optional<std::string> path) { m_picked = std::move(path); }
    void setHoldsAnswers(bool holds) { m_hold = holds; }

    // Shows the picker for documents of the given types.
    void present(std::vector<std::string> documentTypes, Completion completion);

    int presentationCount() const { return m_presentationCount; }
    // The type identifiers of the most recent presentations (at most recordLogLimit), oldest first.
    const std::vector<std::vector<std::string>>& presentations() const { return m_presentations; }

    // Answers every held presentation with the current pick.
    void finishPending();
    void reset();

private:
    bool m_available = true;
    bool m_hold = false;
    std::optional<std::string> m_picked;
    int m_presentationCount = 0;
    std::vector<std::vector<std::string>> m_presentations;
    std::vector<std::function<void()>> m_pending;
};

} // namespace device
