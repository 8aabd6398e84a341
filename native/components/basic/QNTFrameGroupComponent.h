#pragma once

#include "native/core/QNTComponent.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class QNTMethodContext;
class XQFrameGroupView;

// "frame-group": a horizontally paged group of web frames at the component's content rectangle,
// made by the window that shows the native page and kept there under a name of its own, paged
// with the window's frame-group behaviour. "scrollEnabled" lets the user swipe, "preload" loads
// that many frames after the current one, "index" is where the next "load" starts. "load"
// ({frames}) takes the frame records and shows the current one; "setIndex" ({index, scroll,
// reload, url}) shows another (scrolling when "scroll"), or loads the current one again. Each
// change of the frame shown fires "change" {index, name} (name left out for a record without
// one). Destroying the element has the window remove the group and its frames. Main thread.
class QNTFrameGroupComponent : public QNTComponent {
public:
    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void dispose() override;

    void jsmethod_load(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_setIndex(const std::shared_ptr<QNTMethodContext>& context);

    const std::shared_ptr<XQFrameGroupView>& frameGroup() const { return m_frameGroup; }

private:
    void frameDidChange(std::size_t index, const std::optional<std::string>& name);

    // Applies the page's "preload", lowered to the frames the group holds.
    void applyPreload();

    std::shared_ptr<XQFrameGroupView> m_frameGroup;
    // The page's "preload" as it asked for it (a count).
    int64_t m_preload { 0 };
};
