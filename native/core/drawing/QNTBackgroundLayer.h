#pragma once

#include "native/core/css/QNTCSSFunction.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/drawing/QNTAnimatedImageHelper.h"
#include "native/core/drawing/QNTBorderDrawing.h"
#include "native/core/drawing/QNTBorderInfo.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class BasicAnimation;
class View;
}
class QNTExtensionImage;

// What the background layer needs of its component: the box insets, the page (units and
// addresses) and the views it masks or attaches to.
class QNTBackgroundLayerHost {
public:
    virtual ~QNTBackgroundLayerHost() = default;
    // The border box inset to the padding box, and to the content box.
    virtual ui::EdgeInsets paddingInset() const = 0;
    virtual ui::EdgeInsets contentInset() const = 0;
    virtual std::weak_ptr<const QNTUnitContext> unitContext() const = 0;
    // A page-relative or engine path as a file path or address; none when it resolves to nothing.
    virtual std::optional<std::string> pathForURL(std::string_view url) const = 0;
    virtual ui::View* view() const = 0;
    virtual ui::View* contentView() const { return nullptr; }
    // The scroll view whose content a "local" background follows; null for other components.
    virtual ui::View* scrollView() const { return nullptr; }
    // The animation a change of the drawn bitmap plays now (a transition of the component's
    // style that animates "contents"), or none: the old bitmap then fades out over the new one.
    virtual std::shared_ptr<ui::BasicAnimation> contentsTransition() const { return nullptr; }
};

// The layer that paints a component's CSS background and border: background colour, a url()
// image or a gradient (sized, positioned, repeated, with origin and clip box), and the border of
// QNTBorderInfo around it, flattened into one bitmap that becomes the layer's contents; rounded
// corners clip the component's view through a mask. Without border, radius or image it only sets
// its background colour. Main thread.
class QNTBackgroundLayer : public ui::Layer, public QNTAnimatedImageHelperDelegate {
public:
    static std::shared_ptr<QNTBackgroundLayer> create(std::shared_ptr<QNTBackgroundLayerHost> host);
    ~QNTBackgroundLayer() override;

    QNTBackgroundLayerHost* host() const { return m_host.get(); }
    QNTBorderInfo& borderInfo();

    // Border then background properties of one style application (border info updated here).
    void applyStyle(const QNTStyleDictionary& style);
    void applyBorderStyle(const QNTStyleDictionary& style);
    void applyBackgroundStyle(const QNTStyleDictionary& style);

    struct BackgroundParts {
        std::optional<std::string> color, image, attachment, size, repeat, origin, clip, position;
    };
    // The "background" shorthand split into its parts (defaults for the ones not written: colour
    // "", image "none", position "0% 0%", repeat "repeat", size "auto").
    static BackgroundParts parseBackground(std::string_view text);
    static bool isBox(std::string_view text);
    // Inserts the layer as the first sublayer of the view's layer (the scroll view's for "local").
    void applyBackgroundAttachment(const std::optional<std::string>& attachment);

    // The frame; a new size drops a rendered gradient and asks for display.
    void setLayerFrame(const ui::Rect& frame);

    // Display: coalesced to the next turn of the main run loop; displayIfNeeded runs it now.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    void displayIfNeeded();
    void display();

    void drawBackgroundInContext(cairo_t* cr);
    ui::Point updateBackgroundPosition(ui::Point origin, ui::Size tile, ui::Size area) const;
    QNTCornerRadii computeCornerRadii() const;
    ui::Size sizeValueWithRadiusValue(const QNTBorderRadiusValue& value) const;
    ui::EdgeInsets bordersAsInsets();
    QNTBorderColors borderColors();

    // Gradients rendered at the tile size into backgroundImage; conic ones draw nothing.
    void setLinearGradient(const std::vector<std::string>& arguments, const ui::Size& size);
    void setRadialGradient(const std::vector<std::string>& arguments, const ui::Size& size);
    void setConicGradient(const std::vector<std::string>& arguments, const ui::Size& size);

    // A new frame of an animated background image.
    void handleCurrentImage(std::shared_ptr<ui::Image> image) override;
    // Steps an animated background image; made when the first one arrives.
    const std::shared_ptr<QNTAnimatedImageHelper>& imageHelper() const { return m_imageHelper; }
    // An image answer for `url`: ignored unless the layer still shows that address.
    // The bytes are decoded off the main thread, then shown through imageDidDecode.
    void imageDidLoad(const std::string& url, const std::optional<std::vector<uint8_t>>& data);
    void imageDidDecode(const std::string& url, std::shared_ptr<QNTExtensionImage> image);

    const std::optional<ui::Color>& backgroundUIColor() const { return m_backgroundColor; }
    bool isSystemBackgroundColor() const { return m_isSystemBackgroundColor; }
    const std::optional<QNTCSSFunction>& backgroundImageFunction() const { return m_imageFunction; }
    const std::optional<std::string>& backgroundImageURL() const { return m_imageURL; }
    const std::shared_ptr<ui::Image>& backgroundImage() const { return m_image; }
    void setBackgroundImage(std::shared_ptr<ui::Image> image) { m_image = std::move(image); }
    const std::optional<std::string>& backgroundSize() const { return m_size; }
    const std::optional<std::string>& backgroundRepeat() const { return m_repeat; }
    const std::optional<std::string>& backgroundOrigin() const { return m_origin; }
    const std::optional<std::string>& backgroundPosition() const { return m_position; }
    const std::optional<std::string>& backgroundClip() const { return m_clip; }
    // Re-resolves a system colour after an appearance change.
    void userInterfaceStyleDidChange();

    // The bitmap scale (the screen's unless set).
    double contentsScale() const;
    void setContentsScale(double scale) { m_contentsScale = scale; }

private:
    explicit QNTBackgroundLayer(std::shared_ptr<QNTBackgroundLayerHost> host);
    const QNTUnitContext* unitContext() const;
    void loadImage(const std::string& url);
    void stopImage();
    void updateMasks(bool rounded, const QNTCornerRadii& radii);
    // The drawing shown before a display, faded out over the new one when a transition asks.
    void crossfadeFrom(const std::shared_ptr<ui::Image>& contents, const std::optional<ui::Color>& color);
    void drawTiles(cairo_t* cr, const ui::Rect& box, ui::Point position, ui::Size tile);

    std::shared_ptr<QNTBackgroundLayerHost> m_host;
    std::unique_ptr<QNTBorderInfo> m_borderInfo;
    std::optional<ui::Color> m_backgroundColor;
    bool m_isSystemBackgroundColor = false;
    std::optional<std::string> m_systemColorName;
    std::optional<QNTCSSFunction> m_imageFunction;
    std::optional<std::string> m_imageURL;
    std::shared_ptr<ui::Image> m_image;
    std::shared_ptr<QNTAnimatedImageHelper> m_imageHelper;
    // The decode of the image being loaded: replaced by the next load, dropped with the layer.
    std::shared_ptr<void> m_decodeRequest;
    std::optional<std::string> m_size, m_repeat, m_origin { "padding-box" }, m_position, m_clip;
    bool m_needsDisplay = false;
    bool m_displayQueued = false;
    double m_contentsScale = 0;
};
