#pragma once

#include "XQEngine/bridge/KIVWebView.h"
#include "platform/base/Value.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/TemporaryDirectory.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui {
class AlertController;
}
class XQWidget;

namespace policytest {

using xqtest::evaluate;
using xqtest::evaluateLater;
using xqtest::loadPage;
using xqtest::waitFor;

// A widget in a fresh folder: a config.xml with the given preferences and the given files (path
// in the widget to content).
using Strings = std::map<std::string, std::string>;
struct TestWidget {
    explicit TestWidget(const Strings& preferences = {}, const Strings& files = {});
    TestWidget(const TestWidget&) = delete;

    std::string path(const std::string& relative) const { return folder + "/" + relative; }
    std::string fileURL(const std::string& relative) const { return "file://" + path(relative); }

    xqtest::TemporaryDirectory directory;
    std::string folder;
    std::shared_ptr<XQWidget> widget;
};

// A page container of the widget as a window opener makes it: created with the attributes, of the
// type (0 window page, 1 frame), placed in `parent` when given, then setupAttribute.
std::shared_ptr<KIVWebView> makePage(const std::shared_ptr<XQWidget>& widget, const base::Value& attributes,
    unsigned viewType, const std::shared_ptr<ui::View>& parent = nullptr);

// The alert controller shown over the key window now, if any.
std::shared_ptr<ui::AlertController> shownAlert();

using xqtest::selfSignedCertificatePEM;

} // namespace policytest
