#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <memory>

class XQWebView;
namespace ui {
class AlertController;
}

// The sheet a long press in a sub-widget offers: "是否退出应用?" with "取消" and "退出"; leaving
// closes the widget with a flip from the right. Shown only while the widget controller's
// long-press-to-exit switch is on and it has a view. Main thread only.
class XQExitActionSheet {
public:
    using CloseWidget = std::function<void(const base::Value& param)>;

    // Presents it on the page's window controller; answers the sheet, or null when it is not shown.
    static std::shared_ptr<ui::AlertController> present(XQWebView& page, const CloseWidget& closeWidget);
    // The parameters of the close: {"animation": {"type": "flip", "subType": "from_right"}}.
    static base::Value closeParameters();
};
