#pragma once

// Real pages driving the media modules: audio to fakesink, a generated media file placed in the
// widget's "fs://" folder, and a page-side helper that keeps every answer.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace moduletest {

class MediaPageFixture : public ModulePageFixture {
protected:
    static void SetUpTestSuite() { setenv("XQ_AUDIO_SINK", "fakesink", 1); }

    // A loaded page whose bootstrap has run, with `file` copied to "fs://<name>"; null (and a
    // failure) when the file is missing or the page did not start.
    std::shared_ptr<KIVWebView> openPageWith(const std::string& file, const std::string& name)
    {
        std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        if (file.empty() || !base::FileUtils::createDirectory(folder)
            || !base::FileUtils::copy(file, folder + "/" + name)) {
            ADD_FAILURE() << "no media file for fs://" << name;
            return nullptr;
        }
        auto page = openPage();
        if (!xqtest::waitForScript(*page, "ready")) {
            ADD_FAILURE() << "the page did not start";
            return nullptr;
        }
        return page;
    }

    // Page script: `out.answers[name]` collects [ret, err] of each answer to keep(name).
    static constexpr const char* keepAnswersScript
        = "var out = { answers: {} };"
          "function keep(name) { return function (ret, err) {"
          "  (out.answers[name] = out.answers[name] || []).push([ret, err]); }; }";

    // Runs `script` in the page and waits until `condition` holds there.
    static bool run(KIVWebView& page, const std::string& script, const std::string& condition)
    {
        xqtest::evaluate(page, script + "; 0");
        return xqtest::waitForScript(page, condition);
    }
    // The answers kept under `name`, as JSON text ("null" when none).
    static std::string answers(KIVWebView& page, const std::string& name)
    {
        base::Value text
            = xqtest::evaluate(page, "JSON.stringify(out.answers[" + base::Value(name).dump() + "] || null)");
        return text.is_string() ? text.get<std::string>() : std::string();
    }
};

} // namespace moduletest
