#pragma once

#include "native/core/css/QNTStyle.h"

#include <memory>

class QNTBackgroundLayer;
class QNTComponent;

// Where a component's view pass meets its background layer: the layer is made on first use and
// placed as the first sublayer of the component's view layer (found there again later), its host
// answers the component's insets and page. Main thread.
namespace QNTComponentDrawing {

// The component's background layer; made (and attached) when `create` and there is none yet.
std::shared_ptr<QNTBackgroundLayer> backgroundLayer(QNTComponent& component, bool create = true);
// The border and background properties of one style application: the border info takes the
// style (a changed width reaches the layout node), then the layer takes its properties.
void applyStyle(QNTComponent& component, const QNTStyleDictionary& style);
// After the view's frame changed: the layer follows the view's bounds and draws again.
void viewFrameDidChange(QNTComponent& component);
// After an appearance change: a system background colour is drawn again.
void userInterfaceStyleDidChange(QNTComponent& component);

} // namespace QNTComponentDrawing
