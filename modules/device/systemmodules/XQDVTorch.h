#pragma once

#include "XQEngine/bridge/XQModule.h"

// The camera torch. Older call form; nothing is answered. `isOpen` is the state as far as
// toggle: knows it: toggle: flips it whether or not the device has a torch, open: and close:
// called directly leave it alone.
class XQDVTorch : public XQModule {
public:
    void toggle(const base::Value& param);
    void open(const base::Value& param);
    void close(const base::Value& param);

    bool isOpen() const { return m_isOpen; }

private:
    void setTorch(bool on);

    bool m_isOpen = false;
};
