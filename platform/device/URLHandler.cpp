/*
 * Checks addresses against a fixed list of schemes, records the accepted ones and can pass them to
 * a launcher. open() goes through isAllowed(), then the record, then the launcher if external
 * opening is on; canOpen() stops after the check. serve() routes the application's open and
 * can-open questions here.
 */
#include "platform/device/URLHandler.h"

#include "platform/base/Log.h"
#include "platform/ui/Application.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace device {

namespace {

    // Entries must be lower case: schemeOf() lower-cases what it finds and the comparison is
    // exact, so "App-Prefs:root" matches as "app-prefs".
    constexpr std::array<std::string_view, 13> allowedSchemes = {
        "tel",
        "telprompt",
        "facetime",
        "sms",
        "mailto",
        "http",
        "https",
        "itms",
        "itms-apps",
        "itms-appss",
        "app-settings",
        "app-prefs",
        "prefs",
    };

    // The scheme of an address (RFC 3986: a letter, then letters, digits, "+", "-" and "."),
    // lower-cased; empty when the address does not begin with one followed by ":".
    std::string schemeOf(std::string_view url)
    {
        auto colon = url.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return {};
        std::string scheme;
        scheme.reserve(colon);
        for (size_t i = 0; i < colon; ++i) {
            auto c = static_cast<unsigned char>(url[i]);
            bool letter = std::isalpha(c) != 0;
            // A digit or sign is accepted from the second character on: "a1:x" gives "a1", "1a:x"
            // gives nothing.
            if (!(letter || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))))
                return {};
            scheme += static_cast<char>(std::tolower(c));
        }
        return scheme;
    }

    bool launchWithXdgOpen(const std::string& url)
    {
        gchar* argv[] = { const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr };
        GError* error = nullptr;
        // Success means just that xdg-open started; the call does not wait to learn whether the
        // address was opened.
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
            base::Log::line(std::string("xdg-open failed: ") + (error ? error->message : "unknown error"));
            g_clear_error(&error);
            return false;
        }
        return true;
    }

} // namespace

bool URLHandler::isAllowed(std::string_view url)
{
    if (std::any_of(url.begin(), url.end(), [](char c) {
            // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and pass for
            // control characters.
            auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        }))
        return false;
    std::string scheme = schemeOf(url);
    return !scheme.empty()
        && std::find(allowedSchemes.begin(), allowedSchemes.end(), scheme) != allowedSchemes.end();
}

bool URLHandler::open(const std::string& url)
{
    if (!isAllowed(url)) {
        base::Log::line("refused to open an address of this scheme: " + schemeOf(url));
        return false;
    }
    // Recorded before the launch, so an address whose launch fails is still in opened().
    m_opened.push_back(url);
    if (!m_external)
        return true;
    return launcher()(url);
}

void URLHandler::reset()
{
    m_external = false;
    m_opened.clear();
}

void URLHandler::serve(ui::Application& application)
{
    // Both closures hold a bare pointer to this handler, so it must outlive their use by the
    // application.
    application.setOpenURLHandler([this](const std::string& url) { return open(url); });
    application.setCanOpenURLHandler([this](const std::string& url) { return canOpen(url); });
}

base::HookPoint<bool(const std::string&)>& URLHandler::launcher()
{
    static base::HookPoint<bool(const std::string&)> hook("URLHandler.launcher", launchWithXdgOpen);
    return hook;
}

} // namespace device
