#pragma once

// The offset from WGS-84 coordinates to the GCJ-02 ones that maps inside China use. Outside a
// rectangle around China (not its border) coordinates stay as they are. Degrees.
class XQWGS84TOGCJ02 {
public:
    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
    };

    static Coordinate transformFromWGSToGCJ(Coordinate coordinate);
    // Outside when the longitude is below 72.004 or above 137.8347, or the latitude below 0.8293
    // or above 55.8271; a value exactly on a bound counts as inside.
    static bool isLocationOutOfChina(Coordinate coordinate);
    static double transformLatWithX(double x, double y);
    static double transformLonWithX(double x, double y);
};
