#include "apps/xqshell/ShellOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Seconds as a finite, positive decimal number ("2", "0.5").
std::optional<double> parseSeconds(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

bool takesValue(std::string_view name)
{
    return name == "--sandbox" || name == "--profile" || name == "--screenshot" || name == "--exit-after";
}

bool isFlag(std::string_view name)
{
    return name == "--headless" || name == "--log" || name == "--help" || name == "-h";
}

ShellOptionsResult failure(std::string message)
{
    return { std::nullopt, std::move(message) };
}

} // namespace

std::string shellUsage()
{
    return "usage: xqshell [options] APP\n"
           "Runs a widget stand-alone. APP is an application bundle directory (Info.json, widget/,\n"
           "optional module.json) or a widget folder holding config.xml.\n"
           "\n"
           "options:\n"
           "  --sandbox DIR         the application's container (default:\n"
           "                        $XDG_DATA_HOME/xqshell/<bundle id>/)\n"
           "  --profile NAME        the device profile (resources/profiles/NAME.json)\n"
           "  --headless            no window: the screen is drawn off the display (web views\n"
           "                        still need an X display: run under xvfb-run)\n"
           "  --screenshot FILE     write a PNG of the whole screen when the program ends\n"
           "                        (also on SIGINT or SIGTERM), once the web pages on the\n"
           "                        screen have given fresh pictures; a page still loading then\n"
           "                        is named on standard error\n"
           "  --exit-after SECONDS  end after that many seconds\n"
           "  --log                 the engine's log: bridge calls, answers and page console lines\n"
           "                        on standard output\n"
           "  --help                this text\n";
}

ShellOptionsResult parseShellOptions(const std::vector<std::string>& arguments)
{
    ShellOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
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
        if (auto equals = argument.find('=');
            equals != std::string_view::npos && argument.starts_with("--")) {
            name = argument.substr(0, equals);
            value = std::string(argument.substr(equals + 1));
        }
        if (isFlag(name)) {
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
        if (!takesValue(name))
            return failure("unknown option " + std::string(name) + " (see xqshell --help)");
        if (!value) {
            if (i + 1 >= arguments.size())
                return failure("option " + std::string(name) + " needs a value");
            value = arguments[++i];
        }
        if (value->empty())
            return failure("option " + std::string(name) + " needs a value");
        if (name == "--sandbox") {
            options.sandbox = *value;
        } else if (name == "--profile") {
            options.profile = *value;
        } else if (name == "--screenshot") {
            options.screenshot = *value;
        } else {
            auto seconds = parseSeconds(*value);
            if (!seconds)
                return failure("--exit-after needs a positive number of seconds, not \"" + *value + "\"");
            options.exitAfter = seconds;
        }
    }
    if (options.help)
        return { options, {} };
    if (positional.empty())
        return failure("no APP given (an application bundle or a widget folder; see xqshell --help)");
    if (positional.size() > 1)
        return failure("one APP only, got \"" + positional[0] + "\" and \"" + positional[1] + "\"");
    options.app = positional[0];
    return { options, {} };
}
