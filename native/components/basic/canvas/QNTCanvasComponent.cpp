/*
 * Ties a 2D drawing context to the view that shows it. Both are made on first use and get this
 * component as their delegate: sizes go into the context, redraw requests go to the view, and
 * drawRect paints the context's picture. The context can exist before the view, so attributes are
 * applied as they arrive and skipped when the view load replays them. While auto-flush is on,
 * display-link ticks ask the page script to flush. Exports read the context's picture through
 * getImage() and encodedPicture().
 */
#include "native/components/basic/canvas/QNTCanvasComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/Numbers.h"
#include "platform/js/Context.h"
#include "platform/ui/Image.h"

XQ_REGISTER_CLASS(QNTCanvasComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("canvas", QNTCanvasComponent);

namespace {

// The leading number of a size text ("300px" gives 300, "px" gives 0), as a length.
double qntCanvasLeadingNumber(const std::string& text)
{
    return base::boundedNumber(std::string_view(text), base::NumberKind::Length).value_or(0);
}

} // namespace

QNTCanvasComponent::QNTCanvasComponent() { setIntrinsicContentSizeEqualScale(true); }

QNTCanvasRenderingContext2D& QNTCanvasComponent::context2d()
{
    if (!m_context2d) {
        m_context2d = std::make_unique<QNTCanvasRenderingContext2D>(pageContext());
        // The pointer shares the component's own reference count but points at its delegate base,
        // so no second owner is created for the same object.
        m_context2d->setDelegate(std::shared_ptr<QNTCanvasRenderingContext2DDelegate>(
            sharedComponent(), static_cast<QNTCanvasRenderingContext2DDelegate*>(this)));
    }
    return *m_context2d;
}

const std::shared_ptr<QNTCanvasView>& QNTCanvasComponent::canvasView()
{
    if (!m_canvasView) {
        m_canvasView = std::make_shared<QNTCanvasView>();
        m_canvasView->setDelegate(
            std::shared_ptr<QNTCanvasViewDelegate>(sharedComponent(), static_cast<QNTCanvasViewDelegate*>(this)));
    }
    return m_canvasView;
}

void QNTCanvasComponent::loadContentView() { setContentView(canvasView()); }

void QNTCanvasComponent::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    // The base runs first: applyCanvasAttributes() may create the context, which takes
    // pageContext() once, at creation.
    QNTComponent::setupWithAttributes(attributes, pageContext);
    applyCanvasAttributes(attributes);
}

void QNTCanvasComponent::_setAttribute(const base::Value& changed)
{
    // Before its view loads the canvas draws all the same (an image source never appended): its
    // size and auto-flush take effect at once, not when the view is made.
    if (!isLoaded() && changed.is_object())
        applyCanvasAttributes(changed);
    QNTComponent::_setAttribute(changed);
}

void QNTCanvasComponent::_setInitializedAttribute()
{
    // The replay of the view load: size and auto-flush were taken as they came, and taking the
    // size again would erase what was drawn before the view was made.
    m_replaying = true;
    QNTComponent::_setInitializedAttribute();
    m_replaying = false;
}

void QNTCanvasComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    // The base above still gets the replayed attributes; only the size and auto-flush are held
    // back.
    if (!m_replaying)
        applyCanvasAttributes(changed);
}

void QNTCanvasComponent::applyCanvasAttributes(const base::Value& changed)
{
    auto canvasWidth = stringValueForKey(changed, "canvasw");
    auto canvasHeight = stringValueForKey(changed, "canvash");
    auto width = stringValueForKey(changed, "width");
    auto height = stringValueForKey(changed, "height");
    // Each axis falls back on its own, and "width" beats "canvasw": a width of "300px" with a
    // canvash of "200" gives 300 by 200.
    if (!width)
        width = canvasWidth;
    if (!height)
        height = canvasHeight;
    // Without a size key the context is left alone, since setting the size again would erase the
    // drawing. With one key the other axis keeps its present value; a text without a number gives
    // 0.
    if (width || height) {
        ui::Size size = context2d().paintingSize();
        if (width)
            size.width = qntCanvasLeadingNumber(*width);
        if (height)
            size.height = qntCanvasLeadingNumber(*height);
        context2d().setPaintingSize(size);
        setNeedsLayout();
    }
    // A missing key leaves the present state. Turning it off both suspends and unregisters, so
    // handleDisplayLink() ignores a tick that still arrives.
    if (auto autoFlush = stringValueForKey(changed, "auto-flush")) {
        bool on = QNTString::htmlBoolValue(*autoFlush);
        m_suspend = !on;
        auto& manager = QNTDisplayLinkManager::sharedManager();
        if (on)
            manager.registerDisplayClient(
                std::shared_ptr<QNTDisplayLinkClient>(sharedComponent(), static_cast<QNTDisplayLinkClient*>(this)));
        else
            manager.unregisterDisplayClient(this);
    }
}

std::optional<base::Value> QNTCanvasComponent::getAttribute(const std::string& name) const
{
    if (name == "canvasw" || name == "canvash") {
        // Being const, this does not create the context; 300 by 150 stands in until there is one,
        // and intrinsicContentSize() has to use the same pair.
        ui::Size size = m_context2d ? m_context2d->paintingSize() : ui::Size { 300, 150 };
        return base::Value(name == "canvasw" ? size.width : size.height);
    }
    return QNTComponent::getAttribute(name);
}

ui::Size QNTCanvasComponent::intrinsicContentSize() const
{
    return m_context2d ? m_context2d->paintingSize() : ui::Size { 300, 150 };
}

std::optional<std::vector<uint8_t>> QNTCanvasComponent::encodedPicture(const std::string& mimeType, double quality)
{
    auto image = getImage();
    if (!image)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (mimeType == "image/png")
        bytes = image->pngData();
    else
        bytes = image->jpegData(quality > 0 && quality <= 1 ? quality : 0.92);
    // Empty output counts as a failed encoding, so callers handle it just like a missing picture.
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::optional<base::Value> QNTCanvasComponent::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    if (method != "toDataURL" && method != "toBlob")
        return QNTComponent::callMethod(context);
    // A parameter that is not an object becomes an empty one, so the defaults apply: PNG, and
    // quality 0, which encodedPicture() turns into 0.92 for JPEG.
    base::Value param = context.param() && context.param()->is_object() ? *context.param() : base::Value::object();
    std::string mimeType = stringValueForKey(param, "mimeType", "image/png");
    // Read as a factor, unclamped to 1, so that a quality above 1 takes the default as 0 does.
    double quality = numberValueForKey(param, "quality", base::NumberKind::Scale, 0);
    auto bytes = encodedPicture(mimeType, quality);
    if (method == "toDataURL") {
        if (!bytes)
            return base::Value("data:,");
        return base::Value("data:" + mimeType + ";base64," + base64EncodedString(*bytes));
    }
    // toBlob: onSuccess(ArrayBuffer, mimeType) before the call returns.
    auto page = pageContext() ? pageContext()->page() : nullptr;
    js::Context* jsContext = page ? page->jsContext() : nullptr;
    js::ValueRef onSuccess = context.jsParam().isObject() ? context.jsParam().property("onSuccess") : js::ValueRef();
    // toBlob answers through the callback alone; when the picture, script context or callback is
    // missing, it returns without calling anything.
    if (!bytes || !jsContext || !onSuccess.isFunction())
        return std::nullopt;
    onSuccess.call({ jsContext->makeArrayBuffer(*bytes), jsContext->makeString(mimeType) });
    return std::nullopt;
}

void QNTCanvasComponent::handleDisplayLink()
{
    if (m_suspend)
        return;
    if (auto page = pageContext() ? pageContext()->page() : nullptr)
        page->_componentInvokeJSMethod(ref(), "flush", std::nullopt);
}

void QNTCanvasComponent::setNeedsDisplay()
{
    // Asking for a redraw does not create the view; the drawing stays in the context until a view
    // paints it.
    if (m_canvasView)
        m_canvasView->setNeedsDisplay();
}

std::shared_ptr<ui::Image> QNTCanvasComponent::imageForComponent(const std::string& ref)
{
    return QNTImageForRef(pageContext(), ref);
}

void QNTCanvasComponent::drawRect(const ui::Rect& rect, cairo_t* cr)
{
    if (m_context2d)
        m_context2d->drawRect(rect, cr);
}

std::shared_ptr<ui::Image> QNTCanvasComponent::getImage() const
{
    // Null until something has created the context, which encodedPicture() passes on as no
    // picture.
    return m_context2d ? m_context2d->toImage() : nullptr;
}
