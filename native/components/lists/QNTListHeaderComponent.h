#pragma once

#include "native/core/QNTContainerComponent.h"

// "list-header": the content a list shows above its items; its host lays it out and places it.
class QNTListHeaderComponent : public QNTContainerComponent { };
