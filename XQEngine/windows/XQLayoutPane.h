#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class KIVWindowContainer;
class XQWebViewController;

// The pane windows that drawer and slide layouts hold as child view controllers.
class XQLayoutPane {
public:
    // A pane window of the layout (kind 3) named by the attributes' "name", with the layout's
    // widget and widget controller, the attributes and the base URL; not loaded.
    static std::shared_ptr<KIVWindowContainer> paneWindow(const XQWebViewController& layout,
        const base::Value& attributes, const std::optional<std::string>& baseUrl);
};
