#pragma once

// Media files made by GStreamer pipelines for the suites: a test-pattern clip, a tone.

#include <gst/gst.h>

#include <string>

namespace mediatest {

// Runs a gst-launch style description to its end; false (with the message) on an error or
// when it does not end within the limit.
inline bool runPipeline(
    const std::string& description, std::string* error = nullptr, double limitSeconds = 120)
{
    gst_init(nullptr, nullptr);
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (!pipeline || parseError) {
        if (error)
            *error = parseError ? parseError->message : "no pipeline";
        if (parseError)
            g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GstClockTime(limitSeconds * GST_SECOND), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ended && error)
        *error = message ? "pipeline error" : "pipeline did not end";
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

// A clip of `seconds` of the test pattern at 25 frames per second, width x height, Motion JPEG
// in AVI (encoder and muxer of Debian's good plugins).
inline bool makeTestClip(const std::string& path, int seconds, int width = 160, int height = 120)
{
    return runPipeline("videotestsrc num-buffers=" + std::to_string(25 * seconds)
        + " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height)
        + ",framerate=25/1 ! jpegenc ! avimux ! filesink location=\"" + path + "\"");
}

// A tone of `seconds` as 8 kHz 16-bit mono WAVE.
inline bool makeToneWave(const std::string& path, double seconds)
{
    int samples = int(seconds * 8000);
    return runPipeline("audiotestsrc num-buffers=" + std::to_string(samples / 800) + " samplesperbuffer=800"
        + " ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! filesink location=\"" + path + "\"");
}

} // namespace mediatest
