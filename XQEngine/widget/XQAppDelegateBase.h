#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

// What the engine needs of its application delegate to start embedded in a host. The delegate
// (XQAppDelegate) registers itself under the class name "XQAppDelegate" with this class as its
// superclass; XQEngine makes it by that name, so creation runs the delegate's own preparation,
// and then hands it the launch.
class XQAppDelegateBase : public XQObject {
public:
    ~XQAppDelegateBase() override = default;

    // application:didFinishLaunchingWithOptions: of the shared application, with the host's
    // launch options (an empty dictionary when it gave none).
    virtual bool didFinishLaunchingWithOptions(const base::Value& launchOptions) = 0;
};
