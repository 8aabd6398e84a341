#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace base {
class Timer;
}

namespace device {

struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Vector3&) const = default;
};

// The compass: headings in degrees, the raw field in microteslas.
struct Heading {
    double magneticHeading = 0;
    double trueHeading = 0;
    double accuracy = 10;
    Vector3 field { 0, 20, -40 };
    bool operator==(const Heading&) const = default;
};

enum class MotionSensor { Accelerometer, Gyroscope };

// The motion sensors, compass and proximity sensor of the simulated device. Motion streams sample
// the current reading at their interval on the main run loop's clock (a repeating timer); the
// compass and the proximity sensor report changes (the compass also its current heading on the
// next turn after a start). At rest, face up: acceleration (0, 0, -1) g, no rotation. Main thread.
class Sensors {
public:
    using StreamId = uint64_t;
    using VectorHandler = std::function<void(const Vector3&)>;
    using HeadingHandler = std::function<void(const Heading&)>;
    using ProximityHandler = std::function<void(bool near)>;

    Sensors();
    ~Sensors();

    bool isAvailable(MotionSensor sensor) const;
    void setAvailable(MotionSensor sensor, bool available);
    bool headingAvailable() const { return m_headingAvailable; }
    void setHeadingAvailable(bool available) { m_headingAvailable = available; }
    bool proximityAvailable() const { return m_proximityAvailable; }
    void setProximityAvailable(bool available) { m_proximityAvailable = available; }

    // The current readings (acceleration in g, rotation in radians per second).
    Vector3 reading(MotionSensor sensor) const;
    void setReading(MotionSensor sensor, Vector3 value);
    const Heading& heading() const { return m_heading; }
    // Changes the heading and reports it to the compass streams.
    void setHeading(Heading heading);
    bool proximityNear() const { return m_proximityNear; }
    // Changes the proximity state and reports it to the proximity streams (only a change).
    void setProximityNear(bool near);

    // 0 when the sensor is unavailable.
    StreamId startMotion(MotionSensor sensor, double intervalSeconds, VectorHandler handler);
    StreamId startHeading(HeadingHandler handler);
    StreamId startProximity(ProximityHandler handler);
    void stop(StreamId stream);
    bool isRunning(StreamId stream) const;
    size_t runningCount() const;

    // {"accelerometer": bool, "gyroscope": bool, "compass": bool, "proximity": bool} availability.
    void load(const base::Value& json);
    void reset();

private:
    struct Stream;
    enum class StreamKind { Motion, Heading, Proximity };
    std::vector<std::shared_ptr<Stream>> streamsOf(StreamKind kind) const;
    StreamId add(std::shared_ptr<Stream> stream);
    std::map<StreamId, std::shared_ptr<Stream>> m_streams;
    StreamId m_next = 1;
    bool m_accelerometerAvailable = true;
    bool m_gyroscopeAvailable = true;
    bool m_headingAvailable = true;
    bool m_proximityAvailable = true;
    Vector3 m_acceleration { 0, 0, -1 };
    Vector3 m_rotation;
    Heading m_heading;
    bool m_proximityNear = false;
};

} // namespace device
