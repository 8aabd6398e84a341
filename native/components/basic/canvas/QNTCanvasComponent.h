#pragma once

#include "native/components/basic/canvas/QNTCanvasRenderingContext2D.h"
#include "native/components/basic/canvas/QNTCanvasView.h"
#include "native/components/basic/canvas/QNTImageProvider.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

// "canvas": shows the bitmap of its own 2D context, which "$graphics" objects draw on. Its
// painting size comes from "width"/"height" (or "canvasw"/"canvash"); "auto-flush" asks the page
// script for its queued drawing ("flush") once per display frame; "toDataURL" and "toBlob" export
// the picture as PNG or JPEG. Other canvases and image bitmaps take its picture as an image.
class QNTCanvasComponent : public QNTComponent,
                           public QNTCanvasRenderingContext2DDelegate,
                           public QNTCanvasViewDelegate,
                           public QNTImageProvider {
public:
    QNTCanvasComponent();

    // Made on first use.
    QNTCanvasRenderingContext2D& context2d();
    const std::shared_ptr<QNTCanvasView>& canvasView();

    void loadContentView() override;
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    void _setAttribute(const base::Value& changed) override;
    void setAttribute(const base::Value& changed) override;
    void _setInitializedAttribute() override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    ui::Size intrinsicContentSize() const override;
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;

    // Auto-flush: the page script's "flush" once per frame while it is on.
    void handleDisplayLink() override;
    bool suspend() const override { return m_suspend; }
    void setSuspend(bool value) override { m_suspend = value; }

    void setNeedsDisplay() override;
    std::shared_ptr<ui::Image> imageForComponent(const std::string& ref) override;
    void drawRect(const ui::Rect& rect, cairo_t* cr) override;
    std::shared_ptr<ui::Image> getImage() const override;

    // The picture encoded for `mimeType` ("image/png": PNG, any other: JPEG at `quality` when
    // 0 < quality <= 1, else 0.92); nothing without a picture.
    std::optional<std::vector<uint8_t>> encodedPicture(const std::string& mimeType, double quality);

private:
    // Painting size and auto-flush, taken from creation on whether or not the view is made.
    void applyCanvasAttributes(const base::Value& changed);

    std::unique_ptr<QNTCanvasRenderingContext2D> m_context2d;
    std::shared_ptr<QNTCanvasView> m_canvasView;
    bool m_suspend { false };
    bool m_replaying { false };
};
