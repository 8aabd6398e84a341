#pragma once

#include "platform/base/RunLoop.h"
#include "platform/media/MediaRuntime.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <memory>

// The GStreamer callbacks the players and sources of this folder share (not for outside use: it
// names GStreamer types). Each reaches its owner weakly: an `Impl` with `handle(GstMessage*)` and
// a `generation` that a restart moves on, so frames of an earlier pipeline are dropped.
namespace media {

namespace detail {

    template <class Impl>
    gboolean busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        if (auto impl = static_cast<std::weak_ptr<Impl>*>(data)->lock())
            impl->handle(message);
        return TRUE;
    }

    template <class Impl>
    void deleteWeak(gpointer data)
    {
        delete static_cast<std::weak_ptr<Impl>*>(data);
    }

    template <class Impl>
    struct FrameTarget {
        std::weak_ptr<Impl> impl;
        uint64_t generation;
    };

    // On the streaming thread: the frame copied into an image, handed on on the main thread.
    template <class Impl, void (Impl::*deliver)(const std::shared_ptr<ui::Image>&)>
    GstFlowReturn newSample(GstAppSink* sink, gpointer data)
    {
        auto* target = static_cast<FrameTarget<Impl>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        auto image = imageOfSample(sample);
        gst_sample_unref(sample);
        if (!image)
            return GST_FLOW_OK;
        base::runOnMain([impl = target->impl, generation = target->generation, image] {
            auto strong = impl.lock();
            if (strong && strong->generation == generation)
                (strong.get()->*deliver)(image);
        });
        return GST_FLOW_OK;
    }

    template <class Impl>
    void deleteFrameTarget(gpointer data)
    {
        delete static_cast<FrameTarget<Impl>*>(data);
    }

} // namespace detail

// Watches the pipeline's bus for `impl` on the main context; the watch's id.
template <class Impl>
guint watchBus(GstElement* pipeline, const std::shared_ptr<Impl>& impl)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    guint watch = gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, detail::busMessage<Impl>,
        new std::weak_ptr<Impl>(impl), detail::deleteWeak<Impl>);
    gst_object_unref(bus);
    return watch;
}

// Hands each frame of the appsink to `deliver` of `impl` on the main thread, while `impl`'s
// generation is the one it has now.
template <class Impl, void (Impl::*deliver)(const std::shared_ptr<ui::Image>&)>
void deliverFrames(GstElement* sink, const std::shared_ptr<Impl>& impl)
{
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = detail::newSample<Impl, deliver>;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
        new detail::FrameTarget<Impl> { impl, impl->generation }, detail::deleteFrameTarget<Impl>);
}

} // namespace media
