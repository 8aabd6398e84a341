#include "XQEngine/foundation/XQAppDelegateBase.h"

#include "XQEngine/foundation/XQRuntime.h"

// Nothing else lives in this file: the class is found by name only.
XQ_REGISTER_CLASS(XQAppDelegateBase, XQObject)
{
}
