#pragma once

#include "native/components/basic/canvas/QNTImageProvider.h"
#include "native/core/QNTBaseComponent.h"
#include "platform/js/ProtectedValue.h"

#include <cstdint>
#include <map>
#include <memory>

// "$imagebitmap": one decoded image, loaded from encoded bytes (an ArrayBuffer or a typed array)
// or taken from another image source (an image bitmap or a canvas), and offered to drawImage.
// Each load calls "onSuccess" with {width, height} or "onError" with {} once. Bytes are decoded
// off the main thread (on the image decoding queue; an image beyond the pixel cap is refused from
// its header) and answered on a later turn of the main loop; the other loads, and loads whose
// bytes would take the copies waiting past base::limits::maxQueuedDecodeBytes, answer before they
// return. The image is the one of the latest load that succeeded, whatever order decodes finish
// in; a bitmap destroyed first answers nothing.
class QNTObjectImageBitmap : public QNTBaseComponent, public QNTImageProvider {
public:
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;
    std::shared_ptr<ui::Image> getImage() const override { return m_image; }
    void dispose() override;

private:
    struct Answer {
        js::ProtectedValue onSuccess;
        js::ProtectedValue onError;
    };
    void finishLoad(uint64_t load, const std::shared_ptr<ui::Image>& image);

    std::shared_ptr<ui::Image> m_image;
    uint64_t m_loads = 0; // loads begun
    uint64_t m_imageLoad = 0; // the load `m_image` came from
    std::map<uint64_t, Answer> m_pending; // the callbacks of loads not answered yet
    bool m_disposed = false;
};
