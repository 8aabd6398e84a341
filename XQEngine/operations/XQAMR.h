#pragma once

#include <string>

// The conversions the recorder and the player call, handed to XQAMRConvert.
class XQAMR {
public:
    // WAVE (8 kHz, 16-bit mono) to AMR-NB; true when at least one frame was encoded.
    static bool convertWav(const std::string& wavePath, const std::string& amrPath);
    // AMR-NB to WAVE; true when at least one frame was decoded.
    static bool convertAmr(const std::string& amrPath, const std::string& wavePath);
};
