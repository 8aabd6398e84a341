#pragma once

#include "native/components/basic/canvas/QNTImageProvider.h"
#include "native/core/QNTBaseComponent.h"

#include <memory>

// "$imagebitmap": one decoded image, loaded from encoded bytes (an ArrayBuffer or a typed array)
// or taken from another image source (an image bitmap or a canvas), and offered to drawImage.
// Each load calls "onSuccess" with {width, height} or "onError" with {} before it returns.
class QNTObjectImageBitmap : public QNTBaseComponent, public QNTImageProvider {
public:
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;
    std::shared_ptr<ui::Image> getImage() const override { return m_image; }
    void dispose() override { m_image.reset(); }

private:
    std::shared_ptr<ui::Image> m_image;
};
