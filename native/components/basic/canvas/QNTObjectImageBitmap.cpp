/*
 * Loads a picture for script, either from another component by ref or from bytes decoded on a
 * background queue. Each load gets a number under which its callbacks wait. Both routes end in
 * finishLoad, which stores the picture and calls onSuccess or onError. The method call itself
 * returns no value.
 */
#include "native/components/basic/canvas/QNTObjectImageBitmap.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/js/Context.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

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
    uint64_t load = ++m_loads;
    if (param.isObject())
        m_pending[load] = { js::ProtectedValue(param.property("onSuccess")),
            js::ProtectedValue(param.property("onError")) };
    if (fromSource) {
        finishLoad(
            load, value.isNullOrUndefined() ? nullptr : QNTImageForRef(pageContext(), value.toString()));
        return std::nullopt;
    }
    auto bytes = method == "loadEncodedImage" ? value.arrayBufferBytes() : value.typedArrayBytes();
    // The copies waiting for their decodes, counted on the main thread from here to the answer.
    static size_t queuedBytes = 0;
    // Subtracting from the limit avoids overflow in a sum: with a limit of 100 and 70 queued, 40
    // bytes fail because 40 > 30.
    if (!bytes || bytes->empty() || bytes->size() > base::limits::maxQueuedDecodeBytes - queuedBytes) {
        finishLoad(load, nullptr);
        return std::nullopt;
    }
    // Read before the lambda moves the bytes away, since the answer must subtract the same amount.
    size_t size = bytes->size();
    queuedBytes += size;
    std::weak_ptr<QNTBaseComponent> weakSelf = weak_from_this();
    ui::ImageSource::decodingQueue().async([bytes = std::move(*bytes)] { return ui::Image::fromData(bytes); },
        [weakSelf, load, size](std::shared_ptr<ui::Image> image) {
            // Comes before the check of the object, so the share is given back even when the
            // object is gone or disposed.
            queuedBytes -= size;
            auto self = std::static_pointer_cast<QNTObjectImageBitmap>(weakSelf.lock());
            if (self && !self->m_disposed)
                self->finishLoad(load, image);
        });
    return std::nullopt;
}

void QNTObjectImageBitmap::finishLoad(uint64_t load, const std::shared_ptr<ui::Image>& image)
{
    // Decodes may finish out of order: if load 2 is stored first, load 1 no longer replaces it,
    // yet still gets its onSuccess. A failed load keeps the earlier picture.
    if (image && load > m_imageLoad) {
        m_image = image;
        m_imageLoad = load;
    }
    auto pending = m_pending.find(load);
    if (pending == m_pending.end())
        return;
    // Taken out before the script runs, so the answer is given once and a callback that starts
    // another load or disposes the object can change the map freely.
    Answer answer = std::move(pending->second);
    m_pending.erase(pending);
    auto page = pageContext() ? pageContext()->page() : nullptr;
    js::Context* jsContext = page ? page->jsContext() : nullptr;
    js::ValueRef callback = (image ? answer.onSuccess : answer.onError).get();
    if (!jsContext || !callback.isFunction())
        return;
    base::Value detail = image
        ? base::Value { { "width", image->size().width }, { "height", image->size().height } }
        : base::Value::object();
    callback.call({ jsContext->makeValue(detail) });
}

void QNTObjectImageBitmap::dispose()
{
    // Makes decodes still under way drop their result when they return.
    m_disposed = true;
    m_image.reset();
    m_pending.clear();
}
