/*
 * Answers the attributes of the navigator script object through a chain of name tests. Some values
 * are constants; others come from user defaults, the locale, the screen profile or XQAppUtils, and
 * nothing is cached here. A name that matches no test goes to the base component.
 */
#include "native/components/basic/scriptobjects/QNTObjectNavigator.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/base/Locale.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Screen.h"

XQ_REGISTER_CLASS(QNTObjectNavigator, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$navigator", QNTObjectNavigator);

namespace {

// The system name and version joined by one blank.
std::string navigatorSystemText()
{
    return ui::Screen::main().profile().systemName + " " + XQAppUtils::getSystemVersion();
}

// An absent text becomes an empty value inside a filled optional, so the attribute still counts as
// answered.
base::Value navigatorOptionalText(const std::optional<std::string>& text)
{
    return text ? base::Value(*text) : base::Value();
}

} // namespace

std::optional<base::Value> QNTObjectNavigator::getAttribute(const std::string& name) const
{
    if (name == "userAgent")
        return navigatorOptionalText(base::UserDefaults::standard().stringForKey("UserAgent"));
    if (name == "appCodeName" || name == "product")
        return base::Value("Tessaryn");
    if (name == "appName")
        return navigatorOptionalText(XQAppUtils::getAppName());
    if (name == "appVersion")
        return navigatorOptionalText(XQAppUtils::getAppVersion());
    if (name == "language" || name == "languages") {
        // With preferred languages "fr-FR" and "en-US", "languages" gives both in that order and
        // "language" gives "fr-FR". The empty test is needed because front() requires at least one
        // element.
        auto languages = base::Locale::preferredLanguages();
        if (name == "languages")
            return base::Value(languages);
        return languages.empty() ? base::Value() : base::Value(languages.front());
    }
    if (name == "platform")
        return base::Value("ios");
    if (name == "oscpu" || name == "system")
        return base::Value(navigatorSystemText());
    if (name == "vendor")
        return base::Value("Apple inc.");
    if (name == "brand")
        return base::Value(ui::Screen::main().profile().model);
    if (name == "model")
        return base::Value(XQAppUtils::getModel());
    return QNTBaseComponent::getAttribute(name);
}
