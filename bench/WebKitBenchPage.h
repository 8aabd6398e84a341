#pragma once

// A WebKitGTK view of the shared web context in an offscreen window, for benchmarks that set a
// web page beside a native one: load state from its signals, and scripts evaluated for a number.
// Needs a display (xvfb-run -a).

#include "platform/base/RunLoop.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The CPU time, in seconds, that this process's descendants (WebKit's web and network processes,
// and any sandbox between) have spent so far: the sum over their threads of the time the
// scheduler counts them on a CPU (/proc/<pid>/task/<tid>/schedstat, in nanoseconds), so that a
// web load's work in the web process can be set beside this process's own. Threads that ended
// are not counted.
inline double descendantCpuSeconds()
{
    namespace fs = std::filesystem;
    std::map<long, std::vector<long>> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        if (rest >> state >> parent)
            children[parent].push_back(std::stol(name));
    }
    double seconds = 0;
    std::vector<long> pending = children[static_cast<long>(getpid())];
    while (!pending.empty()) {
        long pid = pending.back();
        pending.pop_back();
        for (long child : children[pid])
            pending.push_back(child);
        const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            std::ifstream schedstat(task.path() / "schedstat");
            double nanoseconds = 0;
            if (schedstat >> nanoseconds)
                seconds += nanoseconds / 1e9;
        }
    }
    return seconds;
}

struct WebPage {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    bool finished = false;
    bool failed = false;

    ~WebPage()
    {
        if (window)
            gtk_widget_destroy(window);
    }
};

inline std::unique_ptr<WebPage> makeWebPage(int width, int height)
{
    if (!web::WebView::isAvailable())
        return nullptr;
    auto page = std::make_unique<WebPage>();
    page->window = gtk_offscreen_window_new();
    page->view = webkit_web_view_new_with_context(web::WebContext::shared().webkitContext());
    gtk_window_set_default_size(GTK_WINDOW(page->window), width, height);
    gtk_container_add(GTK_CONTAINER(page->window), page->view);
    gtk_widget_show_all(page->window);
    g_signal_connect(page->view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                static_cast<WebPage*>(data)->finished = true;
        }),
        page.get());
    g_signal_connect(page->view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) -> gboolean {
            std::fprintf(stderr, "the web page failed to load: %s\n", error ? error->message : "");
            static_cast<WebPage*>(data)->failed = true;
            return FALSE;
        }),
        page.get());
    return page;
}

// Evaluates a script in the page and answers its number result (NaN on failure or time-out).
inline double evaluateNumber(WebPage& page, const std::string& script, double limitSeconds = 30)
{
    struct Answer {
        bool done = false;
        double value = NAN;
    } answer;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(page.view), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Answer*>(data);
            if (JSCValue* value
                = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                if (jsc_value_is_number(value))
                    out->value = jsc_value_to_double(value);
                g_object_unref(value);
            }
            out->done = true;
        },
        &answer);
    base::RunLoop::main().runUntil([&] { return answer.done; }, limitSeconds);
    return answer.value;
}

} // namespace bench
