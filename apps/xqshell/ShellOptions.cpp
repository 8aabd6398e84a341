/*
 * Turns the command line arguments into a ShellOptions value or a single message saying what is
 * wrong. parseShellOptions goes through the arguments once, from left to right, and sorts them
 * into flags, options with a value and positional arguments; the first fault ends the parse. The
 * small helpers above it check one value or one name each and keep no state. File and folder names
 * are stored as given, without a look at the disk.
 */
#include "apps/xqshell/ShellOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Seconds as a finite, positive decimal number ("2", "0.5").
std::optional<double> parseSeconds(std::string_view text)
{
    double value = 0;
    // from_chars ignores the locale and stops at the first character it cannot use, so the end has
    // to be compared: "2s" stops at "s" and is refused. It also accepts "inf" and "nan", which the
    // finite test turns away, while "0" and "-1" fail the last test.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// "HOST:PORT": a host without blanks or colons and a port of 1 to 65535.
std::optional<ShellOptions::IDEAddress> parseIDEAddress(std::string_view text)
{
    // The split is at the last colon, and a colon left in the host is refused below. "pc:8080"
    // gives "pc" and 8080, while "a:b:80" fails because its host would be "a:b".
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    std::string_view portText = text.substr(colon + 1);
    if (host.find_first_of(" \t\n:/") != std::string_view::npos)
        return std::nullopt;
    unsigned port = 0;
    // An unsigned target makes from_chars refuse a minus sign, and a number too large for it comes
    // back as an error. A value that fits the type but not a port, such as 70000, is caught by the
    // range test.
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port == 0
        || port > 65535)
        return std::nullopt;
    return ShellOptions::IDEAddress { std::string(host), port };
}

// Each name here needs its own branch in parseShellOptions. The last branch there takes whatever
// is left as --exit-after, so a name added here alone would have its value read as seconds.
bool takesValue(std::string_view name)
{
    return name == "--sandbox" || name == "--profile" || name == "--screenshot" || name == "--exit-after"
        || name == "--ide" || name == "--open-url" || name == "--universal-link"
        || name == "--remote-notification" || name == "--settings";
}

// Here too the caller's last branch is a catch-all: a flag without its own test there would switch
// on the help text.
bool isFlag(std::string_view name)
{
    return name == "--headless" || name == "--log" || name == "--help" || name == "-h";
}

ShellOptionsResult failure(std::string message)
{
    return { std::nullopt, std::move(message) };
}

} // namespace

// The text is written by hand and not built from the option names, so a new option has to be added
// here as well as in the helper lists and the parser.
std::string shellUsage()
{
    return "usage: xqshell [options] APP\n"
           "Runs a widget stand-alone. APP is an application bundle directory (Info.json, widget/,\n"
           "optional module.json) or a widget folder holding config.xml.\n"
           "\n"
           "options:\n"
           "  --sandbox DIR         the application's container (default:\n"
           "                        $XDG_DATA_HOME/xqshell/<bundle id>/)\n"
           "  --profile NAME        the device profile NAME.json, looked for first in the folder\n"
           "                        $XQ_PROFILES_DIR names (a profile of one's own), then in\n"
           "                        resources/profiles (default: phone-classic)\n"
           "  --headless            no window: the screen is drawn off the display (web views\n"
           "                        still need an X display: run under xvfb-run)\n"
           "  --screenshot FILE     write a PNG of the whole screen when the program ends\n"
           "                        (also on SIGINT or SIGTERM), once the web pages on the\n"
           "                        screen have given fresh pictures; a page still loading then\n"
           "                        is named on standard error\n"
           "  --exit-after SECONDS  end after that many seconds\n"
           "  --log                 the engine's log: bridge calls, answers and page console lines\n"
           "                        on standard output\n"
           "  --ide HOST:PORT       development mode: the IDE link, file sync and preview on,\n"
           "                        connecting to the IDE at HOST:PORT (ws://HOST:PORT/websocket)\n"
           "  --open-url URL        open the application with this URL (its launch URL): pages\n"
           "                        hear it as the \"appintent\" event\n"
           "  --universal-link URL  once started, hand the application this universal link\n"
           "                        (http or https), as the platform does when one is tapped\n"
           "  --remote-notification FILE\n"
           "                        once started, hand the application the remote notification\n"
           "                        whose user info is the JSON object in FILE\n"
           "  --settings FILE       the application's packaged settings, read at launch in place\n"
           "                        of the bundle's own PackagedSettings.json: a JSON object\n"
           "                        with any of reportBaseUrl, statisticsBaseUrl,\n"
           "                        serviceBaseUrl3 ... serviceBaseUrl7 (service addresses;\n"
           "                        the report base's domain makes an enterprise environment),\n"
           "                        enterprisePolicyService and developerPreview (true/false)\n"
           "  --help                this text\n";
}

ShellOptionsResult parseShellOptions(const std::vector<std::string>& arguments)
{
    ShellOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // An empty argument and a lone "-" count as positional. After "--" everything does, which
        // lets an APP whose name starts with a dash be given: "-- -demo" yields "-demo".
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = argument;
        std::optional<std::string> value;
        // The cut is at the first "=", so later ones stay in the value: "--open-url=app:go?a=b"
        // gives the name "--open-url" and the value "app:go?a=b". Arguments with a single dash are
        // not split, and "-h=1" ends as an unknown option.
        if (auto equals = argument.find('=');
            equals != std::string_view::npos && argument.starts_with("--")) {
            name = argument.substr(0, equals);
            value = std::string(argument.substr(equals + 1));
        }
        if (isFlag(name)) {
            // An "=" with nothing after it also counts as a value here, so "--log=" is refused
            // like "--log=1".
            if (value)
                return failure("option " + std::string(name) + " takes no value");
            if (name == "--headless")
                options.headless = true;
            else if (name == "--log")
                options.log = true;
            else
                options.help = true;
            continue;
        }
        // The name is checked before a value is fetched, so an unknown option does not swallow the
        // argument after it.
        if (!takesValue(name))
            return failure("unknown option " + std::string(name) + " (see xqshell --help)");
        if (!value) {
            if (i + 1 >= arguments.size())
                return failure("option " + std::string(name) + " needs a value");
            // The next argument is taken whatever it looks like: "--profile --log" sets the
            // profile to "--log" and leaves logging off. Advancing i keeps the loop from reading
            // it a second time.
            value = arguments[++i];
        }
        if (value->empty())
            return failure("option " + std::string(name) + " needs a value");
        // Each branch overwrites its field, so when an option is repeated the last value counts.
        if (name == "--sandbox") {
            options.sandbox = *value;
        } else if (name == "--profile") {
            options.profile = *value;
        } else if (name == "--screenshot") {
            options.screenshot = *value;
        } else if (name == "--open-url") {
            options.openURL = *value;
        } else if (name == "--universal-link") {
            // The comparison is exact, so the scheme has to be in lower case.
            if (!value->starts_with("https://") && !value->starts_with("http://"))
                return failure("--universal-link needs an http or https URL, not \"" + *value + "\"");
            options.universalLink = *value;
        } else if (name == "--remote-notification") {
            options.remoteNotification = *value;
        } else if (name == "--settings") {
            options.settings = *value;
        } else if (name == "--ide") {
            options.ide = parseIDEAddress(*value);
            if (!options.ide)
                return failure("--ide needs HOST:PORT (a port of 1 to 65535), not \"" + *value + "\"");
        } else {
            // Only --exit-after can get here, as the other names that pass takesValue are handled
            // above.
            auto seconds = parseSeconds(*value);
            if (!seconds)
                return failure("--exit-after needs a positive number of seconds, not \"" + *value + "\"");
            options.exitAfter = seconds;
        }
    }
    // Help is answered before the APP is checked, so it works without one. A faulty option
    // anywhere on the line still wins, because the loop has returned its message by then.
    if (options.help)
        return { options, {} };
    if (positional.empty())
        return failure("no APP given (an application bundle or a widget folder; see xqshell --help)");
    if (positional.size() > 1)
        return failure("one APP only, got \"" + positional[0] + "\" and \"" + positional[1] + "\"");
    options.app = positional[0];
    return { options, {} };
}
