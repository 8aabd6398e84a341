#include "native/components/basic/canvas/QNTCanvasGraphics.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/canvas/QNTCanvasComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/Numbers.h"
#include "platform/base/Value.h"
#include "platform/js/Context.h"
#include "platform/js/ValueConversion.h"

#include <cmath>

XQ_REGISTER_CLASS(QNTCanvasGraphics, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$graphics", QNTCanvasGraphics);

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
    using base::NumberKind;
    ui::Rect rect(numberValueForKey(param, "x", NumberKind::Coordinate, 0),
        numberValueForKey(param, "y", NumberKind::Coordinate, 0),
        numberValueForKey(param, "width", NumberKind::Coordinate, size.width),
        numberValueForKey(param, "height", NumberKind::Coordinate, size.height));
    double width = std::fabs(std::trunc(rect.width())), height = std::fabs(std::trunc(rect.height()));
    if (width > base::limits::maxSurfaceSide || height > base::limits::maxSurfaceSide)
        return base::Value::binary({});
    if (auto bytes = context.getImageData(rect))
        return base::Value::binary(std::move(*bytes));
    return base::Value::binary(std::vector<uint8_t>(
        base::boundedInteger<size_t>(width) * base::boundedInteger<size_t>(height) * 4, 0));
}

void QNTCanvasGraphics::putImageData(const base::Value& param, QNTMethodContext& context)
{
    auto canvas = m_canvas.lock();
    js::ValueRef script = context.jsParam();
    if (!canvas || !script.isObject())
        return;
    js::ValueRef data = script.property("data");
    // Read where the script keeps them: no script runs before the drawing below is done.
    auto bytes = js::viewBytes(script.context()->raw(), data.raw());
    if (!bytes)
        return;
    using base::NumberKind;
    double width = std::trunc(numberValueForKey(param, "width", NumberKind::Coordinate, 0));
    double height = std::trunc(numberValueForKey(param, "height", NumberKind::Coordinate, 0));
    ui::Rect rect(numberValueForKey(param, "x", NumberKind::Coordinate, 0),
        numberValueForKey(param, "y", NumberKind::Coordinate, 0), width, height);
    ui::Rect dirty(numberValueForKey(param, "dirtyX", NumberKind::Coordinate, 0),
        numberValueForKey(param, "dirtyY", NumberKind::Coordinate, 0),
        numberValueForKey(param, "dirtyWidth", NumberKind::Coordinate, width),
        numberValueForKey(param, "dirtyHeight", NumberKind::Coordinate, height));
    canvas->context2d().putImageData(*bytes, rect, dirty);
}
