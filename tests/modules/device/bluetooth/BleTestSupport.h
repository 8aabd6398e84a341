#pragma once

// The Bluetooth LE module's suites: the simulated world they run against and the page answers
// as the bridge delivers them (callback ids of 1 or more).

#include "platform/base/Value.h"
#include "tests/modules/ModuleTestPage.h"

#include <string>
#include <vector>

namespace bletest {

inline constexpr const char* bandId = "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59";
inline constexpr const char* tagId = "0F6C1A2B-3D4E-4F50-8172-93A4B5C6D7E8";

// One band with one service: 2A37 notifies and takes writes, with a number and a data
// descriptor; 2A39 takes writes without response only. A tag that advertises nothing else.
inline base::Value worldFixture()
{
    return base::parseJSON(R"({
      "peripherals": [
        { "identifier": "6B1F0D52-6C3E-4E38-9A55-0F1D2C3B4A59", "name": "Band", "rssi": -52,
          "advertisement": { "localName": "Band-1", "manufacturerData": "4C00A1", "serviceUUIDs": ["180D"] },
          "services": [ { "uuid": "180D", "characteristics": [
            { "uuid": "2A37", "properties": 24, "value": "0001",
              "descriptors": [ { "uuid": "2902", "value": 1 }, { "uuid": "2901", "value": { "data": "6869" } } ] },
            { "uuid": "2A39", "properties": 4 } ] } ] },
        { "identifier": "0F6C1A2B-3D4E-4F50-8172-93A4B5C6D7E8", "rssi": -80,
          "advertisement": { "serviceUUIDs": ["FFE0"] },
          "services": [ { "uuid": "FFE0", "characteristics": [ { "uuid": "FFE1", "properties": 16 } ] } ] }
      ] })");
}

// The answers the page has received since `from` (an index into all of them), as the bridge
// delivers them: callback ids below 1 reach no page callback.
inline std::vector<moduletest::Reply> delivered(moduletest::ModuleTestPage& page, size_t& from)
{
    std::vector<moduletest::Reply> replies;
    size_t count = page.replyCount();
    for (size_t i = from + 1; i <= count; ++i) {
        auto reply = page.waitForReply(i);
        if (reply && reply->cbId >= 1)
            replies.push_back(*reply);
    }
    from = count;
    return replies;
}

} // namespace bletest
