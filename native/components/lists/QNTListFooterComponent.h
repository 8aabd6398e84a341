#pragma once

#include "native/core/QNTContainerComponent.h"

// "list-footer": the content a list shows below its items; its host lays it out and places it.
class QNTListFooterComponent : public QNTContainerComponent { };
