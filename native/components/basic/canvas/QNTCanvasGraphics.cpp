/*
 * Carries a script's calls to the 2D context of one canvas, which is found by its ref during setup
 * and held weakly afterwards. callMethod sorts the calls by name. A frame's actions come in
 * through flush, packed as numbers or as a list of objects, and run in order before a single
 * redisplay is asked for; pixel reads and writes go to the context directly. Setup has to come
 * first: without a canvas, or once it is gone, the lock gives null and the methods do nothing,
 * except that getImageData answers with empty bytes.
 */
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
#include <cstring>
#include <vector>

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
    // The cast gives null when the ref names a component that is no canvas, and later locks then
    // fail just as for a missing one. The weak pointer does not keep the canvas alive.
    m_canvas
        = std::dynamic_pointer_cast<QNTCanvasComponent>(page->componentManager()->_componentForRef(*parent));
}

std::optional<base::Value> QNTCanvasGraphics::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    static const base::Value noParameters = base::Value::object();
    // The empty object stands in for a param that is missing or no object, so the methods below
    // can look up keys without a test of their own.
    const base::Value& param
        = context.param() && context.param()->is_object() ? *context.param() : noParameters;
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
    // The numbers win when both forms are present: the list is looked at only when "ops" is
    // missing or no binary value.
    if (const base::Value* ops = objectForKey(param, "ops"); ops && ops->is_binary())
        performNumbers(context, ops->get_binary(), param);
    else if (const base::Value* actions = objectForKey(param, "actionlist"); actions && actions->is_array()) {
        static const base::Value noArguments = base::Value::array();
        for (const base::Value& action : *actions) {
            // A malformed entry is skipped alone and the ones after it still run. An entry without
            // an argument array runs with an empty one: enough for beginPath or save, while moveTo
            // and its like then do nothing.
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
    // Comes once after all actions, and also when neither form was given, so an empty flush still
    // asks for a redisplay.
    context.flush();
}

// The page framework's form of a frame's drawing: "ops", a Float64Array of actions, each
// [name index, count + 16 x mask, element...], where the name index points into "names" and an
// element whose bit is set in the mask is an index into "values" (texts, gradients, dash lists),
// every other element a number. No object per action and no JSON text: the numbers are read as
// they came, the names looked up once per flush. A list cut short ends with its last whole action.
void QNTCanvasGraphics::performNumbers(
    QNTCanvasRenderingContext2D& context, const std::vector<uint8_t>& bytes, const base::Value& param)
{
    // Copied rather than cast, since a byte vector promises no alignment for double. Bytes after
    // the last whole eight are dropped: 20 bytes give 2 numbers.
    std::vector<double> numbers(bytes.size() / sizeof(double));
    if (!numbers.empty())
        std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(double));
    std::vector<QNTCanvasRenderingContext2D::Action> actions;
    if (const base::Value* names = objectForKey(param, "names"); names && names->is_array()) {
        // An unknown name keeps its place as a null pointer, so that the names after it keep their
        // indexes.
        for (const base::Value& name : *names)
            actions.push_back(name.is_string()
                    ? QNTCanvasRenderingContext2D::action(name.get_ref<const std::string&>())
                    : nullptr);
    }
    static const base::Value noValues = base::Value::array();
    const base::Value* values = objectForKey(param, "values");
    if (!values || !values->is_array())
        values = &noValues;
    // One argument array for every action, its elements overwritten in place.
    base::Value args = base::Value::array();
    auto& elements = args.get_ref<base::Value::array_t&>();
    size_t at = 0;
    // The subtraction cannot wrap: a header is read only when two numbers are left, and elements
    // only when all of them are there, so at never passes the end.
    while (numbers.size() - at >= 2) {
        size_t nameIndex = base::boundedInteger<size_t>(numbers[at], 0, actions.size());
        auto header = base::boundedInteger<uint32_t>(numbers[at + 1], 0, 16u << 16);
        at += 2;
        // The low four bits are the count, the bits above them the mask. A header of 34 is 2 + 16
        // x 2: two elements, of which the second (bit 1) is an index into values and the first a
        // plain number.
        size_t count = header % 16;
        uint32_t mask = header / 16;
        if (count > numbers.size() - at)
            break;
        elements.resize(count);
        for (size_t i = 0; i < count; ++i) {
            double number = numbers[at + i];
            if (mask & (1u << i)) {
                size_t index = base::boundedInteger<size_t>(number, 0, values->size());
                elements[i] = index < values->size() ? (*values)[index] : base::Value(nullptr);
            } else {
                // As JSON gives a number that is not finite: null.
                elements[i] = std::isfinite(number) ? base::Value(number) : base::Value(nullptr);
            }
        }
        // Moved on before the name is checked, so that an action without a function is stepped
        // over together with its elements.
        at += count;
        if (nameIndex < actions.size() && actions[nameIndex])
            context.perform(actions[nameIndex], args);
    }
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
    // Cut to whole pixels, with a negative size counted by its amount, as the context does it; the
    // blank buffer below thus has the length of a real read. A width of -10.5 and a height of 4
    // give 10 x 4 x 4 = 160 bytes.
    double width = std::fabs(std::trunc(rect.width())), height = std::fabs(std::trunc(rect.height()));
    if (width > base::limits::maxSurfaceSide || height > base::limits::maxSurfaceSide)
        return base::Value::binary({});
    if (auto bytes = context.getImageData(rect))
        return base::Value::binary(std::move(*bytes));
    // The context has nothing to read while it has no bitmap, for instance before the first
    // drawing. The page then gets transparent black in the size it asked for.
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
    // Missing keys make the dirty rectangle the whole image, starting at 0, 0.
    ui::Rect dirty(numberValueForKey(param, "dirtyX", NumberKind::Coordinate, 0),
        numberValueForKey(param, "dirtyY", NumberKind::Coordinate, 0),
        numberValueForKey(param, "dirtyWidth", NumberKind::Coordinate, width),
        numberValueForKey(param, "dirtyHeight", NumberKind::Coordinate, height));
    canvas->context2d().putImageData(*bytes, rect, dirty);
}
