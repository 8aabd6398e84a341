#include "XQEngine/widget/XQAppDelegateBase.h"

#include "XQEngine/runtime/XQRuntime.h"

// Nothing else lives in this file: the class is found by name only.
XQ_REGISTER_CLASS(XQAppDelegateBase, XQObject)
{
}
