/*
 * Passes both conversions straight to XQAMRConvert and returns its verdict, so callers here need
 * not include the codec's header.
 */
#include "XQEngine/operations/XQAMR.h"

#include "XQEngine/operations/XQAMRConvert.h"

bool XQAMR::convertWav(const std::string& wavePath, const std::string& amrPath)
{
    return XQAMRConvert::convertWav(wavePath, amrPath);
}

bool XQAMR::convertAmr(const std::string& amrPath, const std::string& wavePath)
{
    return XQAMRConvert::convertAmr(amrPath, wavePath);
}
