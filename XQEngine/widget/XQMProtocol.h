#pragma once

#include "XQEngine/runtime/XQObject.h"

class XQWgtManager;

// The interface of an optional verifier of the main widget's updated copy. The widget manager
// makes one by class name when the program holds such a class, and asks it whether the updated
// copy may be used. The engine ships none.
class XQMProtocol : public XQObject {
public:
    ~XQMProtocol() override = default;

    // True when the updated copy must not be used.
    virtual bool prepareVerifyFailed() = 0;
    // Starts verifying the updated copy that is about to be used.
    virtual void verify() = 0;
    virtual void stopVerify() = 0;
    virtual bool verifyFinished() = 0;

    XQWgtManager* delegate() const { return m_delegate; }
    void setDelegate(XQWgtManager* delegate) { m_delegate = delegate; }

private:
    XQWgtManager* m_delegate = nullptr;
};
