#pragma once

#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>

namespace base {
class DisplayLink;
}

// A developer overlay that shows how many frames per second the screen draws, counted with a
// display link in the common run-loop modes (it keeps counting while the user scrolls) and
// refreshed about once a second as "60 FPS". The display link holds the label: it lives and
// counts until FPSstopDisplayLink, also when it is no longer in a window. Main thread only.
class XQFPSLabel : public ui::Label {
public:
    XQFPSLabel();
    ~XQFPSLabel() override;
    // Made and started at once.
    static std::shared_ptr<XQFPSLabel> create();

    // One screen refresh at `timestamp` seconds of the run loop's clock.
    void handleDisplayLink(double timestamp);
    // Stops counting and takes the label off the screen.
    void FPSstopDisplayLink();

    const std::shared_ptr<base::DisplayLink>& displayLink() const { return m_displayLink; }
    void setDisplayLink(std::shared_ptr<base::DisplayLink> link) { m_displayLink = std::move(link); }

private:
    void startDisplayLink();

    double m_lastTime = 0;
    uint64_t m_count = 0;
    std::shared_ptr<base::DisplayLink> m_displayLink;
};
