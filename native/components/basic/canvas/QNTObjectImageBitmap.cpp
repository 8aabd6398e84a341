#include "native/components/basic/canvas/QNTObjectImageBitmap.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/js/Context.h"
#include "platform/ui/Image.h"

XQ_REGISTER_CLASS(QNTObjectImageBitmap, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$imagebitmap", QNTObjectImageBitmap);

std::optional<base::Value> QNTObjectImageBitmap::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    bool fromBytes = method == "loadEncodedImage" || method == "loadImageData";
    bool fromSource = method == "loadImageBitmap" || method == "loadCanvas";
    if (!fromBytes && !fromSource)
        return std::nullopt;
    js::ValueRef param = context.jsParam();
    js::ValueRef value = param.isObject() ? param.property("image") : js::ValueRef();
    std::shared_ptr<ui::Image> image;
    if (fromBytes) {
        auto bytes = method == "loadEncodedImage" ? value.arrayBufferBytes() : value.typedArrayBytes();
        if (bytes && !bytes->empty())
            image = ui::Image::fromData(*bytes);
    } else if (!value.isNullOrUndefined()) {
        image = QNTImageForRef(pageContext(), value.toString());
    }
    auto page = pageContext() ? pageContext()->page() : nullptr;
    js::Context* jsContext = page ? page->jsContext() : nullptr;
    if (image)
        m_image = image;
    if (!jsContext || !param.isObject())
        return std::nullopt;
    js::ValueRef callback = param.property(image ? "onSuccess" : "onError");
    if (!callback.isFunction())
        return std::nullopt;
    base::Value detail = image
        ? base::Value { { "width", image->size().width }, { "height", image->size().height } }
        : base::Value::object();
    callback.call({ jsContext->makeValue(detail) });
    return std::nullopt;
}
