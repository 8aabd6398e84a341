#pragma once

#include "platform/base/Result.h"

#include <memory>
#include <optional>
#include <string>

// Where the program takes the engine bundle's files from: the enciphered framework scripts
// (base.js, kiv.js, tapmode.js, written by the build) and the engine's resources (messages,
// images) of the source tree.
struct EngineResources {
    std::string scriptsDir;
    std::string resourcesDir;

    // The directories compiled into the program.
    static EngineResources builtIn();
};

// What is wrong with a widget's config.xml, or nothing when it is a readable, well-formed widget
// document (root element "widget"; deciphered first in a security build).
std::optional<std::string> widgetConfigProblem(const std::string& configPath);

// The application bundle the program runs. APP is either a bundle directory (Info.json holding a
// JSON object, widget/config.xml, optional module.json and Engine.bundle/) or a plain widget
// folder (config.xml); anything else is refused with the reason. A bundle that carries a
// complete Engine.bundle/ runs as it is; any other APP is wrapped in a transient bundle, a
// temporary directory holding Info.json (made from config.xml for a widget folder), links to the
// APP's entries (widget/ -> the widget folder) and an Engine.bundle/ that joins the APP's own
// engine files, the engine resources and the enciphered scripts. The transient directory is
// removed when the object goes (or by remove()). APP itself is never written.
class ShellBundle {
public:
    // The prepared bundle, or why it could not be prepared (the path and the cause).
    static base::Result<std::unique_ptr<ShellBundle>> prepare(
        const std::string& app, const EngineResources& resources);

    ~ShellBundle();
    ShellBundle(const ShellBundle&) = delete;
    ShellBundle& operator=(const ShellBundle&) = delete;

    // The bundle directory to make the main bundle.
    const std::string& path() const { return m_path; }
    // The widget folder inside it (path()/widget).
    std::string widgetPath() const;
    bool isTransient() const { return m_transient; }
    // "CFBundleIdentifier" of the bundle's Info.json ("" when it names none).
    const std::string& bundleIdentifier() const { return m_identifier; }
    // The widget's name from config.xml, else the APP's folder name.
    const std::string& displayName() const { return m_displayName; }
    // Why the widget's config.xml cannot be read (empty, not well-formed, not a widget document,
    // not readable), or nothing. Such a bundle is still prepared: the engine reports it with its
    // configuration alert.
    const std::optional<std::string>& configProblem() const { return m_configProblem; }

    // Deletes the transient directory now (nothing for a bundle run as it is). Safe to repeat.
    void remove();

private:
    ShellBundle() = default;

    std::string m_path;
    std::string m_identifier;
    std::string m_displayName;
    std::optional<std::string> m_configProblem;
    bool m_transient = false;
};
