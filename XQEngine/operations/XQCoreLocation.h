#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <optional>
#include <string>

// A one-shot position that blocks its caller, for the engine's own rules (not reachable from
// pages), optionally converted to an outside map service's coordinates. The caller waits on its
// run loop, which keeps processing timers and sources, for at most waitLimit() seconds of real
// time; no position by then gives (0, 0), which callers read as none.
//
// The conversion service is configuration only: its endpoint (ending in "?", the query is added)
// and access key are set by the embedder; none is built in. Without one, or on an answer it cannot
// use, the position is returned unconverted with the reason in `error`.
class XQCoreLocation : public XQObject {
public:
    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
    };
    struct ConversionService {
        std::string endpoint;
        std::string accessKey;
    };

    static bool isAuthorized();
    static bool isLocationServicesEnabled();
    static bool isLocationEnabled();

    static void setConversionService(std::optional<ConversionService> service);
    static const std::optional<ConversionService>& conversionService();

    // Default 10 s.
    static double waitLimit();
    static void setWaitLimit(double seconds);

    XQCoreLocation();
    ~XQCoreLocation() override;

    Coordinate getLocationAndConvert(bool convert, std::string* error = nullptr);

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }

private:
    bool convert(std::string* error);

    bool m_asked = false;
    bool m_isUpdateLocation = false;
    bool m_isConverting = false;
    double m_latitude = 0;
    double m_longitude = 0;
};
