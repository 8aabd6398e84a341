/*
 * Shifts a WGS-84 coordinate by an offset that is computed in metres from polynomial and sine
 * terms and then turned into degrees on an ellipsoid, leaving points outside the rectangle
 * untouched.
 */
#include "XQEngine/widget/XQWGS84TOGCJ02.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
// The ellipsoid of the offset: semi-major axis and eccentricity squared.
constexpr double semiMajorAxis = 6378245.0;
constexpr double eccentricitySquared = 0.006693421622965943;

} // namespace

bool XQWGS84TOGCJ02::isLocationOutOfChina(Coordinate c)
{
    return c.longitude < 72.004 || c.longitude > 137.8347 || c.latitude < 0.8293 || c.latitude > 55.8271;
}

// The northward offset in metres, for x and y in degrees east of 105 and north of 35. West of 105
// x is negative, hence the fabs under the root.
double XQWGS84TOGCJ02::transformLatWithX(double x, double y)
{
    double result = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    result += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    result += (20.0 * std::sin(y * pi) + 40.0 * std::sin(y / 3.0 * pi)) * 2.0 / 3.0;
    result += (160.0 * std::sin(y / 12.0 * pi) + 320.0 * std::sin(y * pi / 30.0)) * 2.0 / 3.0;
    return result;
}

double XQWGS84TOGCJ02::transformLonWithX(double x, double y)
{
    double result = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    result += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    result += (20.0 * std::sin(x * pi) + 40.0 * std::sin(x / 3.0 * pi)) * 2.0 / 3.0;
    result += (150.0 * std::sin(x / 12.0 * pi) + 300.0 * std::sin(x / 30.0 * pi)) * 2.0 / 3.0;
    return result;
}

XQWGS84TOGCJ02::Coordinate XQWGS84TOGCJ02::transformFromWGSToGCJ(Coordinate c)
{
    if (isLocationOutOfChina(c))
        return c;
    double x = c.longitude - 105.0;
    double y = c.latitude - 35.0;
    double dLat = transformLatWithX(x, y);
    double dLon = transformLonWithX(x, y);
    double radLat = c.latitude / 180.0 * pi;
    // The two radii of curvature follow from magic: along the meridian for the latitude, and
    // across it, times the cosine, for the longitude.
    double magic = 1 - eccentricitySquared * std::sin(radLat) * std::sin(radLat);
    double sqrtMagic = std::sqrt(magic);
    // At latitude 35 and longitude 105 both x and y are 0, so the offsets are -100 and 300 metres,
    // about -0.0009 and +0.0033 degrees.
    dLat = (dLat * 180.0) / ((semiMajorAxis * (1 - eccentricitySquared)) / (magic * sqrtMagic) * pi);
    dLon = (dLon * 180.0) / (semiMajorAxis / sqrtMagic * std::cos(radLat) * pi);
    return { c.latitude + dLat, c.longitude + dLon };
}
