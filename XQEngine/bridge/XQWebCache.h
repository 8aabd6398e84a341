#pragma once

#include "XQEngine/runtime/XQObject.h"

// Switches the legacy web engine's page cache: the class named like this one without its first
// two letters ("WebCache") is told setDisabled: with the flag, when the program has such a
// class. WebKitGTK has none, so this does nothing unless one is registered.
class XQWebCache : public XQObject {
public:
    static void setDisabled(bool disabled);
};
