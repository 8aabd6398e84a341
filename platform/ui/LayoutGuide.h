#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class View;

// A rectangle in a view's coordinates that constraints can pin to without being a view: the
// safe area, or any region a controller describes (a frame provider or a fixed frame).
class LayoutGuide {
public:
    using FrameProvider = std::function<Rect(const View& owner)>;

    static std::shared_ptr<LayoutGuide> create(View& owningView, FrameProvider provider = {});

    View* owningView() const { return m_owner; }
    // In the owning view's coordinates, with 0 as the bounds' left and top (bounds origin left out).
    Rect layoutFrame() const;
    void setLayoutFrame(const Rect& frame);

    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // The owning view forgets its guides when it goes.
    void detach() { m_owner = nullptr; }

private:
    LayoutGuide(View& owner, FrameProvider provider)
        : m_owner(&owner)
        , m_provider(std::move(provider))
    {
    }

    View* m_owner;
    FrameProvider m_provider;
    Rect m_frame;
    std::string m_identifier;
};

} // namespace ui
