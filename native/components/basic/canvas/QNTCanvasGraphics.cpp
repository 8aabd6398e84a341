#include "native/components/basic/canvas/QNTCanvasGraphics.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/canvas/QNTCanvasComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/Value.h"

#include <cmath>

XQ_REGISTER_CLASS(QNTCanvasGraphics, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$graphics", QNTCanvasGraphics);

namespace {

double qntGraphicsNumber(const base::Value& param, std::string_view key, double defaultValue)
{
    const base::Value* value = objectForKey(param, key);
    if (!value)
        return defaultValue;
    double number = floatValueForKey(param, key, static_cast<float>(defaultValue));
    return std::isfinite(number) ? number : defaultValue;
}

} // namespace

void QNTCanvasGraphics::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    auto parent = stringValueForKey(attributes, "parent");
    auto page = pageContext ? pageContext->page() : nullptr;
    if (!parent || !page)
        return;
    m_canvas
        = std::dynamic_pointer_cast<QNTCanvasComponent>(page->componentManager()->_componentForRef(*parent));
}

std::optional<base::Value> QNTCanvasGraphics::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    base::Value param
        = context.param() && context.param()->is_object() ? *context.param() : base::Value::object();
    if (method == "flush") {
        flush(param);
    } else if (method == "init") {
        if (auto canvas = m_canvas.lock(); canvas && !param.empty())
            canvas->setAttribute(param);
    } else if (method == "getImageData") {
        return getImageData(param);
    } else if (method == "putImageData") {
        putImageData(param, context);
    }
    return std::nullopt;
}

void QNTCanvasGraphics::flush(const base::Value& param)
{
    auto canvas = m_canvas.lock();
    if (!canvas)
        return;
    QNTCanvasRenderingContext2D& context = canvas->context2d();
    const base::Value* actions = objectForKey(param, "actionlist");
    // The page framework sends a long list as its JSON text: one string crosses faster than
    // thousands of small objects read one property at a time.
    base::Value parsed;
    if (actions && actions->is_string()) {
        parsed = base::parseJSON(actions->get_ref<const std::string&>());
        actions = &parsed;
    }
    if (actions && actions->is_array()) {
        static const base::Value noArguments = base::Value::array();
        for (const base::Value& action : *actions) {
            if (!action.is_object())
                continue;
            auto name = action.find("name");
            if (name == action.end() || !name->is_string())
                continue;
            auto arg = action.find("arg");
            context.perform(name->get_ref<const std::string&>(),
                arg != action.end() && arg->is_array() ? *arg : noArguments);
        }
    }
    context.flush();
}

base::Value QNTCanvasGraphics::getImageData(const base::Value& param)
{
    auto canvas = m_canvas.lock();
    if (!canvas)
        return base::Value::binary({});
    QNTCanvasRenderingContext2D& context = canvas->context2d();
    ui::Size size = context.paintingSize();
    ui::Rect rect(qntGraphicsNumber(param, "x", 0), qntGraphicsNumber(param, "y", 0),
        qntGraphicsNumber(param, "width", size.width), qntGraphicsNumber(param, "height", size.height));
    double pixels = std::fabs(std::trunc(rect.width())) * std::fabs(std::trunc(rect.height()));
    if (pixels > QNTCanvasRenderingContext2D::maxBitmapPixels)
        return base::Value::binary({});
    if (auto bytes = context.getImageData(rect))
        return base::Value::binary(std::move(*bytes));
    return base::Value::binary(std::vector<uint8_t>(static_cast<size_t>(pixels) * 4, 0));
}

void QNTCanvasGraphics::putImageData(const base::Value& param, QNTMethodContext& context)
{
    auto canvas = m_canvas.lock();
    js::ValueRef script = context.jsParam();
    if (!canvas || !script.isObject())
        return;
    js::ValueRef data = script.property("data");
    auto bytes = data.typedArrayBytes();
    if (!bytes)
        return;
    double width = std::trunc(qntGraphicsNumber(param, "width", 0));
    double height = std::trunc(qntGraphicsNumber(param, "height", 0));
    ui::Rect rect(qntGraphicsNumber(param, "x", 0), qntGraphicsNumber(param, "y", 0), width, height);
    ui::Rect dirty(qntGraphicsNumber(param, "dirtyX", 0), qntGraphicsNumber(param, "dirtyY", 0),
        qntGraphicsNumber(param, "dirtyWidth", width), qntGraphicsNumber(param, "dirtyHeight", height));
    canvas->context2d().putImageData(*bytes, rect, dirty);
}
