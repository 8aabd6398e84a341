#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of xqshell:
//   xqshell [options] APP
//     --sandbox DIR        the application's container (default under $XDG_DATA_HOME/xqshell/)
//     --profile NAME       the device profile (resources/profiles/NAME.json)
//     --headless           no window; the screen is drawn off the display
//     --screenshot FILE    a PNG of the whole screen when the program ends (or on a signal),
//                          with fresh pictures of the web pages on it (ShellScreenshot.h)
//     --exit-after SECONDS end after that many seconds
//     --log                the engine's log switch
//     --ide HOST:PORT      development mode: the IDE link on, connecting to the IDE there
//     --open-url URL       the URL the application is opened with (a launch URL)
//     --universal-link URL a universal link handed to the application once it has started
//     --remote-notification FILE  a remote notification (a JSON object) received once started
//     --settings FILE      the application's packaged settings (XQPrivacy.h), read in place of
//                          the bundle's own PackagedSettings.json
//     --help               the usage, then exit
// "--name=value" works too; "--" ends the options.
struct ShellOptions {
    std::string app;
    std::optional<std::string> sandbox;
    std::optional<std::string> profile;
    bool headless = false;
    std::optional<std::string> screenshot;
    std::optional<double> exitAfter;
    bool log = false;
    // --ide: the IDE's address.
    struct IDEAddress {
        std::string host;
        unsigned port = 0;
    };
    std::optional<IDEAddress> ide;
    std::optional<std::string> openURL;
    std::optional<std::string> universalLink;
    std::optional<std::string> remoteNotification; // the JSON file's path
    std::optional<std::string> settings; // the packaged settings file's path
    bool help = false;
};

struct ShellOptionsResult {
    std::optional<ShellOptions> options; // set when the command line is good
    std::string error; // what is wrong, for the message "xqshell: <error>"
};

// Parses the arguments after the program name. With --help the rest is not checked (but for
// options before it being malformed).
ShellOptionsResult parseShellOptions(const std::vector<std::string>& arguments);

// The usage text (ends with a newline).
std::string shellUsage();
