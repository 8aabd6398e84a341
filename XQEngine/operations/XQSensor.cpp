/*
 * Connects a page's sensor requests to the device's sensor streams and sends each reading back
 * through the request's context. The request's type picks the stream. Motion streams carry their
 * context inside their callback, while the heading and proximity callbacks look up the contexts
 * kept as members, so a later request can take over the answers. A stream handle of 0 means not
 * running, and magnetic field and orientation share one heading stream that ends when neither is
 * wanted.
 */
#include "XQEngine/operations/XQSensor.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

#include <algorithm>
#include <cctype>

using Context = std::shared_ptr<XQModuleMethodContext>;

XQ_REGISTER_CLASS(XQSensor, XQObject)
{
}

namespace {

device::Sensors& sensors()
{
    return device::SimulatedDevice::shared().sensors();
}

// Gives the type in lower case, or none when it is missing or not a text. The characters pass as
// unsigned char because std::tolower is undefined for negative values.
std::optional<std::string> typeOf(const XQModuleMethodContext& context)
{
    auto found = context.param().find("type");
    if (found == context.param().end() || !found->is_string())
        return std::nullopt;
    std::string type = found->get<std::string>();
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

void answerUnavailable(const Context& context, const char* message)
{
    if (context)
        context->callbackWithRet(
            base::Value { { "status", false } }, base::Value { { "msg", message } }, true);
}

constexpr double motionInterval = 0.1;

} // namespace

XQSensor::XQSensor() = default;

XQSensor::~XQSensor()
{
    // The heading and proximity callbacks hold a plain this, so their streams must end before the
    // object does.
    stopAllSensor();
}

void XQSensor::startSensor(const Context& context)
{
    auto type = typeOf(*context);
    if (!type)
        return;
    if (*type == "accelerometer") {
        startMotion(true, context);
    } else if (*type == "gyroscope") {
        startMotion(false, context);
    } else if (*type == "magnetic_field") {
        // The context is stored before the start, since startMagnetic() takes it from the member,
        // both to answer readings and to report an unavailable sensor.
        m_magneticContext = context;
        startMagnetic();
    } else if (*type == "orientation") {
        m_directionContext = context;
        startMagnetic();
    } else if (*type == "proximity") {
        m_proximityContext = context;
        startProximity();
    }
}

void XQSensor::stopSensor(const Context& context)
{
    auto type = typeOf(*context);
    if (!type)
        return;
    if (*type == "accelerometer")
        stopAccelerometer();
    else if (*type == "gyroscope")
        stopGyroscope();
    else if (*type == "magnetic_field")
        stopMagnetic();
    else if (*type == "orientation")
        stopOrientation();
    else if (*type == "proximity")
        stopProximity();
}

void XQSensor::stopAllSensor()
{
    stopAccelerometer();
    stopGyroscope();
    // The heading stream survives this call when an orientation request is still there, and ends
    // with the next one.
    stopMagnetic();
    stopOrientation();
    stopProximity();
    stopLight();
}

void XQSensor::startMotion(bool accelerometer, const Context& context)
{
    // A reference, so that the handle set below lands in the member of the chosen sensor.
    uint64_t& stream = accelerometer ? m_accelerometer : m_gyroscope;
    // A running stream keeps its first context; the new one gets no answer.
    if (stream != 0)
        return;
    auto sensor = accelerometer ? device::MotionSensor::Accelerometer : device::MotionSensor::Gyroscope;
    if (!sensors().isAvailable(sensor)) {
        answerUnavailable(context,
            accelerometer ? "accelerometer is unavailable on the device"
                          : "gyroscope is unavailable on the device");
        return;
    }
    // Acceleration is reported in tenths of gravity (at rest, face up: z = -10).
    double scale = accelerometer ? 10 : 1;
    // The callback owns the context and keeps it alive until the stream is stopped. It does not
    // use this object.
    stream = sensors().startMotion(sensor, motionInterval, [context, scale](const device::Vector3& value) {
        context->callbackWithRet(base::Value { { "x", value.x * scale }, { "y", value.y * scale },
                                     { "z", value.z * scale }, { "status", true } },
            std::nullopt, false);
    });
}

void XQSensor::stopAccelerometer()
{
    // The handle is set to 0 as it is handed over, so the sensor counts as inactive at once and
    // can be started again.
    sensors().stop(std::exchange(m_accelerometer, 0));
}

void XQSensor::stopGyroscope()
{
    sensors().stop(std::exchange(m_gyroscope, 0));
}

void XQSensor::startMagnetic()
{
    if (!sensors().headingAvailable()) {
        // Each waiting context is taken out of its member before it is answered, so it gets this
        // final answer once and is not kept. Both are looked at because either type may have led
        // here.
        if (auto context = std::exchange(m_magneticContext, nullptr))
            answerUnavailable(context, "magnetic field is unavailable on the device");
        if (auto context = std::exchange(m_directionContext, nullptr))
            answerUnavailable(context, "orientation is unavailable on the device");
        return;
    }
    // A second start restarts the source.
    sensors().stop(m_heading);
    // The stream lives no longer than this object: stopAllSensor() ends it.
    m_heading = sensors().startHeading([this](const device::Heading& heading) {
        // One heading reading can answer both requests. The members are checked at each reading
        // because either type can be stopped while the stream goes on for the other.
        if (m_magneticContext)
            m_magneticContext->callbackWithRet(
                base::Value { { "x", heading.field.x }, { "y", heading.field.y }, { "z", heading.field.z },
                    { "magneticHeading", heading.magneticHeading }, { "trueHeading", heading.trueHeading },
                    { "accuracy", heading.accuracy }, { "status", true } },
                std::nullopt, false);
        if (m_directionContext)
            m_directionContext->callbackWithRet(
                base::Value { { "orientation", heading.magneticHeading }, { "status", true } }, std::nullopt,
                false);
    });
}

void XQSensor::stopHeadingWhenUnused()
{
    // Stopping the magnetic field while orientation is still wanted leaves the stream running;
    // only the second of the two stops ends it.
    if (!m_magneticContext && !m_directionContext)
        sensors().stop(std::exchange(m_heading, 0));
}

void XQSensor::stopMagnetic()
{
    m_magneticContext = nullptr;
    stopHeadingWhenUnused();
}

void XQSensor::stopOrientation()
{
    m_directionContext = nullptr;
    stopHeadingWhenUnused();
}

void XQSensor::startProximity()
{
    // Unlike motion, a new proximity request replaces the running stream, and startSensor() has
    // already put the new context in place of the old one.
    sensors().stop(std::exchange(m_proximity, 0));
    if (!sensors().proximityAvailable()) {
        if (auto context = std::exchange(m_proximityContext, nullptr))
            answerUnavailable(context, "proximity monitoring is unavailable on the device");
        return;
    }
    m_proximity = sensors().startProximity([this](bool near) {
        if (m_proximityContext)
            m_proximityContext->callbackWithRet(
                base::Value { { "status", true }, { "proximity", near } }, std::nullopt, false);
    });
}

void XQSensor::stopProximity()
{
    // The stream ends before the context is let go, so no more readings are on their way to it.
    sensors().stop(std::exchange(m_proximity, 0));
    m_proximityContext = nullptr;
}
