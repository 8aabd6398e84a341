/*
 * Checks the command line parser by giving parseShellOptions argument lists without the program
 * name. The result holds either the options or an error text: the first test reads the options
 * field by field, the second runs a table of bad lines and looks for a part of each error. No
 * program is started and no file named in the arguments has to exist.
 */
#include "apps/xqshell/ShellOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellOptionsTest, GoodCommandLinesGiveTheirOptions)
{
    // Mixes both ways to give a value: as the next argument, as for --sandbox, and after an equals
    // sign, as for --profile.
    auto result
        = parseShellOptions({ "--sandbox", "/tmp/box", "--profile=phone-notch", "--headless", "--screenshot",
            "out.png", "--exit-after", "2.5", "--log", "--ide", "192.168.1.20:8686", "apps/demo" });
    ASSERT_TRUE(result.options) << result.error;
    const ShellOptions& options = *result.options;
    EXPECT_EQ(options.app, "apps/demo");
    EXPECT_EQ(options.sandbox, "/tmp/box");
    EXPECT_EQ(options.profile, "phone-notch");
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.screenshot, "out.png");
    EXPECT_EQ(options.exitAfter, 2.5);
    EXPECT_TRUE(options.log);
    // The address is optional, so it must be known to be set before its host and port are read.
    ASSERT_TRUE(options.ide);
    EXPECT_EQ(options.ide->host, "192.168.1.20");
    EXPECT_EQ(options.ide->port, 8686u);
    EXPECT_FALSE(options.help);

    // Only APP: everything else at its default; "--" lets APP start with a dash.
    auto plain = parseShellOptions({ "widget" });
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->app, "widget");
    // One check for all of them: the optional values count as true when set, the switches when on,
    // so a single stray default fails it.
    EXPECT_FALSE(plain.options->sandbox || plain.options->profile || plain.options->screenshot
        || plain.options->exitAfter || plain.options->headless || plain.options->log || plain.options->ide);
    auto dashed = parseShellOptions({ "--headless", "--", "-odd-name" });
    ASSERT_TRUE(dashed.options);
    // Without the "--" before it, an argument with a leading dash is taken for an option and
    // refused, as "-x" is in the next test.
    EXPECT_EQ(dashed.options->app, "-odd-name");

    // What the platform hands the application.
    auto handed = parseShellOptions({ "--open-url", "xqdemo://start?a=1",
        "--universal-link=https://example.com/i", "--remote-notification", "push.json", "widget" });
    ASSERT_TRUE(handed.options) << handed.error;
    // The equals sign inside the URL is kept, since the value came as its own argument.
    EXPECT_EQ(handed.options->openURL, "xqdemo://start?a=1");
    EXPECT_EQ(handed.options->universalLink, "https://example.com/i");
    EXPECT_EQ(handed.options->remoteNotification, "push.json");

    // The application's packaged settings.
    auto packaged = parseShellOptions({ "--settings", "corp.json", "widget" });
    ASSERT_TRUE(packaged.options) << packaged.error;
    EXPECT_EQ(packaged.options->settings, "corp.json");
    // The earlier line without --settings leaves it unset.
    EXPECT_FALSE(plain.options->settings);
    EXPECT_NE(shellUsage().find("--settings FILE"), std::string::npos);

    // --help needs no APP.
    auto help = parseShellOptions({ "--help" });
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->help);
    EXPECT_NE(shellUsage().find("--exit-after SECONDS"), std::string::npos);
}

TEST(ShellOptionsTest, BadCommandLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message; // a part of the error
    };
    // Empty values count as missing, whether written "--profile=" or as an empty argument. The
    // seconds must be a whole, positive number text: "nan", "0" and "3s" are all refused. A port
    // must lie between 1 and 65535, so 0 and 65536 mark both ends, and the host may be neither
    // empty nor contain a space.
    const std::vector<Case> cases = {
        { {}, "no APP given" },
        { { "--headless" }, "no APP given" },
        { { "--frobnicate", "app" }, "unknown option --frobnicate" },
        { { "-x", "app" }, "unknown option -x" },
        { { "app", "--sandbox" }, "--sandbox needs a value" },
        { { "--profile=", "app" }, "--profile needs a value" },
        { { "--screenshot", "", "app" }, "--screenshot needs a value" },
        { { "--exit-after", "soon", "app" }, "positive number of seconds, not \"soon\"" },
        { { "--exit-after", "-1", "app" }, "positive number of seconds" },
        { { "--exit-after", "0", "app" }, "positive number of seconds" },
        { { "--exit-after", "nan", "app" }, "positive number of seconds" },
        { { "--exit-after", "3s", "app" }, "positive number of seconds" },
        { { "--headless=yes", "app" }, "--headless takes no value" },
        { { "one", "two" }, "one APP only" },
        { { "--ide", "localhost", "app" }, "--ide needs HOST:PORT" },
        { { "--ide", ":8686", "app" }, "--ide needs HOST:PORT" },
        { { "--ide", "host:0", "app" }, "--ide needs HOST:PORT" },
        { { "--ide", "host:65536", "app" }, "--ide needs HOST:PORT" },
        { { "--ide", "host:-1", "app" }, "--ide needs HOST:PORT" },
        { { "--ide", "host:86x", "app" }, "--ide needs HOST:PORT" },
        { { "--ide=a b:80", "app" }, "--ide needs HOST:PORT" },
        { { "--universal-link", "xqdemo://x", "app" }, "--universal-link needs an http or https URL" },
        { { "--open-url=", "app" }, "--open-url needs a value" },
    };
    for (const auto& entry : cases) {
        // The brackets keep empty arguments and inner spaces visible in a failure: "--screenshot",
        // "" and "app" give "[--screenshot] [] [app] ".
        std::string joined;
        for (const auto& argument : entry.arguments)
            joined += "[" + argument + "] ";
        SCOPED_TRACE(joined);
        auto result = parseShellOptions(entry.arguments);
        // A refused line must give no options at all, not a partly filled set beside the error.
        EXPECT_FALSE(result.options);
        EXPECT_NE(result.error.find(entry.message), std::string::npos) << result.error;
    }
}

} // namespace
