#include "XQEngine/app/XQURLIntake.h"

#include "XQEngine/app/XQAppHandlers.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/NotificationCenter.h"

namespace {

// The query of a URL text as a dictionary: pairs split at "&", each at its first "=", names and
// values unescaped; pairs without "=" are skipped. None when the URL has no query.
std::optional<base::Value> parseURLQueryObject(const std::string& url)
{
    std::optional<std::string> query;
    if (auto reference = XQURLReference::parse(url)) {
        query = reference->query();
    } else if (size_t mark = url.find('?'); mark != std::string::npos) {
        // Loose text that is no URL reference: the query runs to the fragment.
        size_t fragment = url.find('#', mark);
        query = url.substr(mark + 1, fragment == std::string::npos ? std::string::npos : fragment - mark - 1);
    }
    if (!query)
        return std::nullopt;
    return queryParameters(*query);
}

} // namespace

XQURLIntake::XQURLIntake(XQAppHandlers& handlers)
    : m_handlers(handlers)
{
}

bool XQURLIntake::openURL(const std::string& url, const base::Value& options)
{
    std::optional<std::string> source = stringValueForKey(options, XQOpenURLOptionsSourceApplicationKey);
    const base::Value* annotationEntry = objectForKey(options, XQOpenURLOptionsAnnotationKey);
    base::Value annotation = annotationEntry ? *annotationEntry : base::Value();

    // Handlers with the newer message receive it from the delegate proxy; the others get the
    // older one from here.
    for (const auto& handler : m_handlers.appHandleArray()) {
        if (handler->xq_respondsSelector("application:openURL:options:")
            || !handler->xq_respondsSelector("application:openURL:sourceApplication:annotation:"))
            continue;
        auto invocation = XQInvocation::invocationWithSelector(
            "application:openURL:sourceApplication:annotation:",
            { XQValue(), base::Value(url), source ? XQValue(base::Value(*source)) : XQValue(), annotation });
        invocation->invokeWithTarget(*handler);
    }
    return openURL(url, source, annotation);
}

bool XQURLIntake::openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
    const base::Value& annotation)
{
    return openURL(url, sourceApplication, annotation, false);
}

bool XQURLIntake::openURL(
    const std::string& url, const std::optional<std::string>& sourceApplication, const base::Value&, bool)
{
    m_appParam.reset();
    m_openUrlString.reset();
    m_sourceAppId = sourceApplication;

    auto reference = XQURLReference::parse(url);
    if (reference && reference->isFileURL()) {
        m_openUrlString = reference->path();
    } else {
        m_openUrlString = url;
        m_appParam = parseURLQueryObject(url);
    }
    postAppIntentNotification();
    return true;
}

bool XQURLIntake::continueUserActivity(const std::shared_ptr<XQUserActivity>& activity)
{
    if (activity && activity->activityType == XQUserActivityTypeBrowsingWeb && activity->webpageURL)
        openURL(*activity->webpageURL, std::nullopt, base::Value(), true);
    return true;
}

base::Value XQURLIntake::appIntentPayload() const
{
    return base::Value { { "iosUrl", m_openUrlString ? base::Value(*m_openUrlString) : base::Value() },
        { "appParam", m_appParam && m_appParam->is_object() ? *m_appParam : base::Value::object() },
        { "sourceAppId", m_sourceAppId.value_or("") } };
}

void XQURLIntake::postAppIntentNotification()
{
    // The notification concerns no object; its user info carries what the page receives, so a
    // listener needs nothing of the delegate to answer.
    base::NotificationCenter::defaultCenter().post(appIntentNotification, nullptr, appIntentPayload());
}

void XQURLIntake::forget()
{
    m_openUrlString.reset();
    m_appParam.reset();
}
