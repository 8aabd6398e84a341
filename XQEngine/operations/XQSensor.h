#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <cstdint>
#include <memory>

class XQModuleMethodContext;

// The sensor streams of a page: accelerometer and gyroscope sampled every 0.1 s, the compass
// (magnetic field and orientation share one heading source) and the proximity sensor. Every
// reading answers its context with the final flag false; an unavailable sensor answers
// {"status": false} with its message, final. Main thread.
class XQSensor : public XQObject {
public:
    XQSensor();
    ~XQSensor() override;

    // "type": "accelerometer", "gyroscope", "magnetic_field", "orientation", "proximity", any
    // case; other types (and a type that is not a text) are ignored without an answer.
    void startSensor(const std::shared_ptr<XQModuleMethodContext>& context);
    void stopSensor(const std::shared_ptr<XQModuleMethodContext>& context);
    void stopAllSensor();

    void stopAccelerometer();
    void stopGyroscope();
    void stopMagnetic();
    void stopOrientation();
    void stopProximity();
    // Accepted and without effect: the light sensor is not a type of the pages.
    void startLight() { }
    void stopLight() { }

    // Tests: the streams running now.
    bool accelerometerActive() const { return m_accelerometer != 0; }
    bool headingActive() const { return m_heading != 0; }

private:
    void startMotion(bool accelerometer, const std::shared_ptr<XQModuleMethodContext>& context);
    void startMagnetic();
    void stopHeadingWhenUnused();
    void startProximity();

    uint64_t m_accelerometer = 0;
    uint64_t m_gyroscope = 0;
    uint64_t m_heading = 0;
    uint64_t m_proximity = 0;
    std::shared_ptr<XQModuleMethodContext> m_magneticContext;
    std::shared_ptr<XQModuleMethodContext> m_directionContext;
    std::shared_ptr<XQModuleMethodContext> m_proximityContext;
};
