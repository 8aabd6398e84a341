#pragma once

// A page without an engine for module suites: it records every answer a module sends, error
// dictionary included, from any thread, and calls module methods by selector as the bridge does.

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "tests/support/RecordingPage.h"
#include "tests/support/WidgetFiles.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace moduletest {

struct Reply {
    int64_t cbId = 0;
    std::optional<base::Value> ret;
    std::optional<base::Value> err;
    bool final = false;
};

class ModuleTestPage : public xqtest::RecordingPage {
public:
    using RecordingPage::RecordingPage;
    using RecordingPage::sendResultEventWithCallbackId;

    static std::shared_ptr<ModuleTestPage> create(std::shared_ptr<XQWidget> widget)
    {
        return std::make_shared<ModuleTestPage>(std::move(widget));
    }

    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back({ cbId, std::move(ret), std::move(err), doDelete });
        m_arrived.notify_all();
    }

    size_t replyCount()
    {
        std::lock_guard lock(m_mutex);
        return m_replies.size();
    }
    // The newest reply, waiting (up to a limit reached only on a fault) for one to arrive.
    std::optional<Reply> waitForReply(size_t count)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_replies.size() >= count; }))
            return std::nullopt;
        return m_replies[count - 1];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Reply> m_replies;
};

// The module of the named class made for the page, as the bridge makes it.
template <class Module>
std::shared_ptr<Module> makeModule(const char* className, std::shared_ptr<ModuleTestPage> page)
{
    auto module = std::dynamic_pointer_cast<Module>(XQRuntime::createInstance(className));
    if (module)
        module->initWithXQWebView(page);
    return module;
}

// A method called by selector with the parameters; the value it returns, null for none.
inline base::Value call(XQObject& module, const std::string& selector, base::Value param)
{
    XQValue result = XQRuntime::invokeMethod(module, selector, XQValue(std::move(param)));
    const base::Value* value = result.value();
    return value ? *value : base::Value();
}

// The asynchronous form of a call (with callback id 1): the page's one answer to it.
inline std::optional<Reply> callAsync(
    XQObject& module, ModuleTestPage& page, const std::string& selector, base::Value param)
{
    size_t before = page.replyCount();
    param["cbId"] = 1;
    call(module, selector, std::move(param));
    return page.waitForReply(before + 1);
}

// A widget with the id, written to `folder`.
inline std::shared_ptr<XQWidget> testWidget(const std::string& folder, const std::string& id)
{
    xqtest::writeFiles(folder, { { "config.xml", xqtest::widgetConfigXML(id, "Modules", "") } });
    return XQWidget::initWithConfigPath(base::FileUtils::joinPath(folder, "config.xml"));
}

} // namespace moduletest
