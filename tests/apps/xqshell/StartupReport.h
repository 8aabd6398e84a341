#pragma once

// What the engine's statistics post to their server, read back as the service reads it: the body
// is the Base64 text of the report's JSON enciphered under the build's report key and vector.

#include "XQEngine/Libs/XQAES.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xqtest {

// The report's dictionary; a discarded value when the body is not such a report.
inline base::Value decipheredReport(const std::vector<uint8_t>& body)
{
    auto enciphered = dataFromBase64String(std::string(body.begin(), body.end()));
    if (!enciphered)
        return base::Value(base::Value::value_t::discarded);
    auto plain
        = XQAES::decryptAESData(*enciphered, XQPrivacy::getCloudDataKey(), XQPrivacy::getCloudDataIV());
    if (!plain)
        return base::Value(base::Value::value_t::discarded);
    return base::parseJSON(std::string(plain->begin(), plain->end()));
}

} // namespace xqtest
