#pragma once

#include "modules/device/bluetooth/BLECentralCore.h"

#include <memory>

// The process-wide Bluetooth LE central that every module in the shared mode works through: one
// central, one table of found peripherals and one simple-notify cache for all pages, outliving
// them, so that a page can connect a peripheral and a later page go on using the connection. Each
// kind of stored completion serves the page that called that kind last. Made on first use, never
// destroyed. Main thread (the first use may come from any).
class BLESingle : public BLECentralCore {
public:
    static std::shared_ptr<BLESingle> sharedInstance();

    BLESingle()
        : BLECentralCore(Kind::Shared)
    {
    }

    // Tests: a fresh shared central (the old one's connections are cancelled).
    static void resetForTesting();
};
