#pragma once

#include "native/core/QNTBaseComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

class QNTCanvasComponent;
class QNTCanvasRenderingContext2D;

// "$graphics": the page script's handle on one canvas (its "parent", found once at creation).
// "flush" runs a frame's actions (the Part's "actionlist" of objects, or the page framework's
// "ops" of numbers) on the canvas's 2D context in one crossing and redisplays
// the canvas once; "init" applies canvas attributes; "getImageData" and "putImageData" read and
// write premultiplied RGBA pixels.
class QNTCanvasGraphics : public QNTBaseComponent {
public:
    void setupWithAttributes(const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;

    std::shared_ptr<QNTCanvasComponent> canvas() const { return m_canvas.lock(); }

private:
    void flush(const base::Value& param);
    static void performNumbers(
        QNTCanvasRenderingContext2D& context, const std::vector<uint8_t>& bytes, const base::Value& param);
    base::Value getImageData(const base::Value& param);
    void putImageData(const base::Value& param, QNTMethodContext& context);

    std::weak_ptr<QNTCanvasComponent> m_canvas;
};
