/*
 * Keeps simulated sensor values and passes them to registered streams. Motion streams read the
 * current value on a repeating timer, while heading and proximity streams are called when a setter
 * runs. The start methods register a stream in m_streams and return its id, or 0 when the sensor
 * is unavailable; stop() and reset() take streams out again.
 */
#include "platform/device/Sensors.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

#include <vector>

namespace device {

// One record serves the three kinds: the start method fills in the handler that fits `kind`, and
// only motion streams have a timer.
struct Sensors::Stream {
    StreamKind kind;
    MotionSensor sensor = MotionSensor::Accelerometer;
    VectorHandler onVector;
    HeadingHandler onHeading;
    ProximityHandler onProximity;
    std::shared_ptr<base::Timer> timer;
};

Sensors::Sensors() = default;

// A copy: a handler may start or stop streams.
std::vector<std::shared_ptr<Sensors::Stream>> Sensors::streamsOf(StreamKind kind) const
{
    // The shared pointers keep each stream alive through the caller's loop, even if a handler
    // stops it meanwhile.
    std::vector<std::shared_ptr<Stream>> streams;
    for (const auto& [id, stream] : m_streams) {
        if (stream->kind == kind)
            streams.push_back(stream);
    }
    return streams;
}

Sensors::StreamId Sensors::add(std::shared_ptr<Stream> stream)
{
    // reset() does not set the counter back, so an id kept from before a reset does not name a
    // newer stream.
    StreamId id = m_next++;
    m_streams[id] = std::move(stream);
    return id;
}

Sensors::~Sensors()
{
    // Stops the timers, whose callbacks use this object.
    reset();
}

bool Sensors::isAvailable(MotionSensor sensor) const
{
    return sensor == MotionSensor::Accelerometer ? m_accelerometerAvailable : m_gyroscopeAvailable;
}

void Sensors::setAvailable(MotionSensor sensor, bool available)
{
    (sensor == MotionSensor::Accelerometer ? m_accelerometerAvailable : m_gyroscopeAvailable) = available;
}

Vector3 Sensors::reading(MotionSensor sensor) const
{
    return sensor == MotionSensor::Accelerometer ? m_acceleration : m_rotation;
}

void Sensors::setReading(MotionSensor sensor, Vector3 value)
{
    (sensor == MotionSensor::Accelerometer ? m_acceleration : m_rotation) = value;
}

void Sensors::setHeading(Heading heading)
{
    // Equal headings are reported again, unlike proximity, which is silent without a change.
    m_heading = heading;
    for (const auto& stream : streamsOf(StreamKind::Heading)) {
        if (stream->onHeading)
            stream->onHeading(m_heading);
    }
}

void Sensors::setProximityNear(bool near)
{
    if (near == m_proximityNear)
        return;
    // Stored before the handlers run, so one that sets the same value again returns at once
    // instead of recursing.
    m_proximityNear = near;
    for (const auto& stream : streamsOf(StreamKind::Proximity)) {
        if (stream->onProximity)
            stream->onProximity(near);
    }
}

Sensors::StreamId Sensors::startMotion(MotionSensor sensor, double intervalSeconds, VectorHandler handler)
{
    if (!isAvailable(sensor))
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->kind = StreamKind::Motion;
    stream->sensor = sensor;
    stream->onVector = std::move(handler);
    // The stream owns the timer and the timer its callback, so a strong pointer here would keep
    // both alive for good. An interval of zero or less becomes 0.1 seconds.
    std::weak_ptr<Stream> weak = stream;
    stream->timer = base::Timer::schedule(
        intervalSeconds > 0 ? intervalSeconds : 0.1, true, [this, weak](base::Timer&) {
            auto live = weak.lock();
            if (live && live->onVector)
                live->onVector(reading(live->sensor));
        });
    return add(std::move(stream));
}

Sensors::StreamId Sensors::startHeading(HeadingHandler handler)
{
    if (!m_headingAvailable)
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->kind = StreamKind::Heading;
    stream->onHeading = std::move(handler);
    std::weak_ptr<Stream> weak = stream;
    // The first heading comes on a later turn, after the caller has its id. If the stream is
    // stopped before that, or this object goes, the weak pointer is empty and `this` is not
    // touched.
    base::post([this, weak] {
        auto live = weak.lock();
        if (live && live->onHeading)
            live->onHeading(m_heading);
    });
    return add(std::move(stream));
}

// Nothing is reported at the start; the handler first hears of the next change.
Sensors::StreamId Sensors::startProximity(ProximityHandler handler)
{
    if (!m_proximityAvailable)
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->kind = StreamKind::Proximity;
    stream->onProximity = std::move(handler);
    return add(std::move(stream));
}

void Sensors::stop(StreamId id)
{
    auto found = m_streams.find(id);
    if (found == m_streams.end())
        return;
    // Invalidated explicitly, so the repeats end even if something else still holds the timer. An
    // unknown id, 0 included, never gets this far.
    if (found->second->timer)
        found->second->timer->invalidate();
    m_streams.erase(found);
}

bool Sensors::isRunning(StreamId id) const
{
    return m_streams.count(id) != 0;
}

size_t Sensors::runningCount() const
{
    return m_streams.size();
}

// Absent keys and values that are not booleans leave the flag as it is. The flags are checked when
// a stream starts, so switching one off does not end streams already running.
void Sensors::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    auto flag = [&json](const char* key, bool& target) {
        auto found = json.find(key);
        if (found != json.end() && found->is_boolean())
            target = found->get<bool>();
    };
    flag("accelerometer", m_accelerometerAvailable);
    flag("gyroscope", m_gyroscopeAvailable);
    flag("compass", m_headingAvailable);
    flag("proximity", m_proximityAvailable);
}

void Sensors::reset()
{
    for (auto& [id, stream] : m_streams) {
        if (stream->timer)
            stream->timer->invalidate();
    }
    m_streams.clear();
    m_accelerometerAvailable = m_gyroscopeAvailable = m_headingAvailable = m_proximityAvailable = true;
    m_acceleration = { 0, 0, -1 };
    m_rotation = {};
    m_heading = {};
    // Set directly, with the streams already cleared, so no handler hears of the reset.
    m_proximityNear = false;
}

} // namespace device
