#pragma once

#include "platform/ui/Screen.h"

#include <memory>
#include <optional>
#include <string>

// The rotation rules of a window or a widget: whether the interface may rotate, to which
// orientations, and which orientation a page asked for (none: none set).
class XQOrientationController {
public:
    // Rotation allowed; the orientation is the application's initial one (the first entry of the
    // information key "UISupportedInterfaceOrientations", the "~ipad" list first on tablets, else
    // "UIInterfaceOrientation", else portrait); landscape rotation allowed when it is landscape.
    static std::shared_ptr<XQOrientationController> init();
    XQOrientationController();

    std::optional<ui::InterfaceOrientation> interfaceOrientation() const { return m_interfaceOrientation; }
    void setInterfaceOrientation(std::optional<ui::InterfaceOrientation> orientation)
    {
        m_interfaceOrientation = orientation;
    }
    bool canAutorotate() const { return m_canAutorotate; }
    void setCanAutorotate(bool value) { m_canAutorotate = value; }
    // Free rotation (the page asked for "auto").
    bool autorotate() const { return m_autorotate; }
    void setAutorotate(bool value) { m_autorotate = value; }
    bool autorotateLandscape() const { return m_autorotateLandscape; }
    void setAutorotateLandscape(bool value) { m_autorotateLandscape = value; }
    bool autorotatePortrait() const { return m_autorotatePortrait; }
    void setAutorotatePortrait(bool value) { m_autorotatePortrait = value; }

    bool shouldAutorotate() const { return m_canAutorotate; }
    // A mask in the toolkit's numbering (ui::InterfaceOrientationMask). Without free rotation
    // and with an orientation set: both portraits (portrait only on phones) when portrait
    // rotation is on, both landscapes when landscape rotation is on, else that one orientation.
    // Otherwise all orientations (but upside down on phones).
    unsigned supportedInterfaceOrientations() const;

    // The application's initial interface orientation (see init).
    static ui::InterfaceOrientation initialInterfaceOrientation();
    // The orientation an information-key text names ("UIInterfaceOrientationPortrait" ...); none
    // for another text.
    static std::optional<ui::InterfaceOrientation> orientationFromName(const std::string& name);

private:
    std::optional<ui::InterfaceOrientation> m_interfaceOrientation;
    bool m_canAutorotate = true;
    bool m_autorotate = false;
    bool m_autorotateLandscape = false;
    bool m_autorotatePortrait = false;
};
