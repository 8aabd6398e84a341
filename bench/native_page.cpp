// A native (".qnt") page of 1,001 components: a body holding 10 sections (columns), each of 9
// rows, each of 10 cells alternating a fixed width and flex: 1. Measured in one run against
//   - RawYoga*: the same tree of Yoga nodes built and laid out directly in C++, frames read back
//     (the floor for the engine's layout work): the same styles, the engine's Yoga settings, the
//     page's size, and leaves measuring empty as the engine's empty views do, so that both lay out
//     the same frames (NativeBuild checks they are equal);
//   - WebKit*: the same tree as a flex web page in WebKitGTK.
// NativeBuild: from the page load (its script's $_start building the tree) to the first frame
// applied to the views; NativeBuildFromStart: the same from inside $_start (the page's start
// handler) on; NativeBuildAgainstRawYoga: that, each page against a raw build timed just before it;
// NativeBuildEmpty: NativeBuild for an empty page (the framework script's share). NativeRelayout /
// RawYogaRelayout: one width change of the root laid out again with every frame applied;
// RelayoutAgainstRawYoga the two alternated in blocks, its "ratio" the median of the blocks'.
// NativeRestyle / WebKitRestyle: one class change on the root (its width
// and padding, so every component moves) to layout done. "bytes_per_component" is the growth of
// the C++ heap per component while the page is built (the JavaScript heap is not counted).
//
// Realistic*: the same shape of tree as a page really writes it: every component but the body with
// an id of its own, a click listener, one of 20 classes (a margin and a text colour; two ids have
// rules of their own too) and one of 50 inline style texts (the cells' widths and paddings vary).
// RealisticBuildAgainstRawYoga is NativeBuildAgainstRawYoga for it, against the same tree built in
// raw Yoga; RealisticWebKitBuild the same page in WebKitGTK, listeners added by its script. Both
// *AgainstRawYoga report "script_ms", the median time of the page's script up to its
// contentLoaded (the engine's work on the full lists of operations the framework sent meanwhile
// included; what fills the last list waits for contentLoaded), and "webkit_fraction": their median against the
// median CPU time of the WebKit build of the same tree measured earlier in the run
// ("webkit_cpu_ms": this process's and its web processes'; the wall time of a web load mostly
// waits for the web process).
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY
// is unset (run this program by hand the same way: xvfb-run -a build-bench/bench/bench_native_page).

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/NativeBenchWidget.h"
#include "bench/WebKitBenchPage.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <yoga/Yoga.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double limitSeconds = 30;
constexpr int sections = 10;
constexpr int rowsPerSection = 9;
constexpr int cellsPerRow = 10;
constexpr int componentCount = 1 + sections * (1 + rowsPerSection * (1 + cellsPerRow));
constexpr double pageWidth = 375;
constexpr double pageHeight = 667;
constexpr int webRestyleRepeats = 50;

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

// The tree ---------------------------------------------------------------------------------------------

const char* sheet = ".narrow { width: 375px; } .wide { width: 320px; padding: 4px; }";
const char* sectionStyle = "padding: 4px; margin-bottom: 2px";
const char* rowStyle = "flex-direction: row; height: 24px";
const char* fixedCellStyle = "width: 20px; height: 20px; margin: 1px";
const char* flexCellStyle = "flex: 1; height: 20px; margin: 1px";

// `startMark`: the start handler first calls the global benchStarted().
std::string nativePageScript(bool withTree, bool startMark = false)
{
    std::string script = std::string("document.addStyleSheet('") + sheet + "');\n"
        + "page.onStart(function () {\n" + (startMark ? "    benchStarted();\n" : "")
        + "    var body = document.createElement('body', { 'class': 'narrow' });\n"
          "    window.body = body;\n";
    if (withTree) {
        script += std::string("    for (var s = 0; s < ") + std::to_string(sections) + "; s++) {\n"
            + "        var section = document.createElement('view', { style: '" + sectionStyle + "' });\n"
            + "        body.appendChild(section);\n" + "        for (var r = 0; r < "
            + std::to_string(rowsPerSection) + "; r++) {\n"
            + "            var row = document.createElement('view', { style: '" + rowStyle + "' });\n"
            + "            section.appendChild(row);\n" + "            for (var c = 0; c < "
            + std::to_string(cellsPerRow) + "; c++)\n"
            + "                row.appendChild(document.createElement('view', { style: c % 2 ? '"
            + flexCellStyle + "' : '" + fixedCellStyle + "' }));\n" + "        }\n" + "    }\n";
    }
    return script + (startMark ? "    benchScripted();\n" : "") + "    document.contentLoaded();\n});\n";
}

std::string webPage()
{
    std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>")
        + "body { margin: 0; } div { display: flex; flex-direction: column; box-sizing: border-box; "
          "flex-shrink: 1; min-width: 0; min-height: 0; } "
        + sheet + " .s { " + sectionStyle + "; } .r { " + rowStyle + "; } .f { " + fixedCellStyle
        + "; } .g { " + flexCellStyle + "; }</style></head><body><div id=\"root\" class=\"narrow\">";
    for (int s = 0; s < sections; ++s) {
        html += "<div class=\"s\">";
        for (int r = 0; r < rowsPerSection; ++r) {
            html += "<div class=\"r\">";
            for (int c = 0; c < cellsPerRow; ++c)
                html += c % 2 ? "<div class=\"g\"></div>" : "<div class=\"f\"></div>";
            html += "</div>";
        }
        html += "</div>";
    }
    return html + "</div></body></html>";
}

// The realistic page -----------------------------------------------------------------------------------

constexpr int realisticClasses = 20;
constexpr int realisticCellStyles = 24; // of each kind of cell: with the two of sections and rows, 50

const char* realisticSectionStyle = "padding: 4px; margin: 0px 0px 2px 0px";
const char* realisticRowStyle = "flex-direction: row; height: 24px; margin: 0px";

// The cell style of the j-th style of its kind.
std::string realisticFixedCellStyle(int j)
{
    return "width: " + std::to_string(12 + j) + "px; height: 20px";
}

std::string realisticFlexCellStyle(int j)
{
    return "flex: 1; height: 20px; padding-left: " + std::to_string(j) + "px";
}

// Cells take their style by their number among the page's cells (`cell`).
int realisticCellStyleIndex(int cell)
{
    return (cell / 2) % realisticCellStyles;
}

std::string realisticSheet()
{
    std::string css = sheet;
    for (int k = 0; k < realisticClasses; ++k) {
        char color[8];
        std::snprintf(color, sizeof color, "#%02x%02x%02x", k * 12, 255 - k * 12, 128);
        css += " .k" + std::to_string(k) + " { margin: 1px; color: " + color + "; }";
    }
    return css + " #n7 { color: #123456; } #n512 { color: #654321; }";
}

std::string jsStringArray(const std::function<std::string(int)>& make, int count)
{
    std::string array = "[";
    for (int j = 0; j < count; ++j)
        array += (j ? ", '" : "'") + make(j) + "'";
    return array + "]";
}

// Components are numbered in creation order from 0, the body not counted: the number gives the id
// ("n" and the number) and the class ("k" and the number modulo 20).
std::string realisticPageScript()
{
    return "document.addStyleSheet('" + realisticSheet()
        + "');\n"
          "page.onStart(function () {\n"
          "    benchStarted();\n"
          "    var body = document.createElement('body', { 'class': 'narrow' });\n"
          "    window.body = body;\n"
          "    var fixed = "
        + jsStringArray(realisticFixedCellStyle, realisticCellStyles) + ";\n    var flex = "
        + jsStringArray(realisticFlexCellStyle, realisticCellStyles)
        + ";\n"
          "    var n = 0, cell = 0;\n"
          "    function onClick(event) { window.clicked = event.target; }\n"
          "    function make(style) {\n"
          "        var element = document.createElement('view', { id: 'n' + n, 'class': 'k' + (n % "
        + std::to_string(realisticClasses)
        + "), style: style });\n"
          "        n++;\n"
          "        element.addEventListener('click', onClick);\n"
          "        return element;\n"
          "    }\n"
          "    for (var s = 0; s < "
        + std::to_string(sections) + "; s++) {\n        var section = make('" + realisticSectionStyle
        + "');\n"
          "        body.appendChild(section);\n"
          "        for (var r = 0; r < "
        + std::to_string(rowsPerSection) + "; r++) {\n            var row = make('" + realisticRowStyle
        + "');\n"
          "            section.appendChild(row);\n"
          "            for (var c = 0; c < "
        + std::to_string(cellsPerRow)
        + "; c++, cell++)\n"
          "                row.appendChild(make((c % 2 ? flex : fixed)[(cell >> 1) % "
        + std::to_string(realisticCellStyles)
        + "]));\n"
          "        }\n"
          "    }\n"
          "    benchScripted();\n"
          "    document.contentLoaded();\n"
          "});\n";
}

std::string realisticWebPage()
{
    std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>")
        + "body { margin: 0; } div { display: flex; flex-direction: column; box-sizing: border-box; "
          "flex-shrink: 1; min-width: 0; min-height: 0; } "
        + realisticSheet() + "</style></head><body><div id=\"root\" class=\"narrow\">";
    int n = 0, cell = 0;
    auto open = [&](const std::string& style) {
        std::string tag = "<div id=\"n" + std::to_string(n) + "\" class=\"k" + std::to_string(n % realisticClasses)
            + "\" style=\"" + style + "\">";
        ++n;
        return tag;
    };
    for (int s = 0; s < sections; ++s) {
        html += open(realisticSectionStyle);
        for (int r = 0; r < rowsPerSection; ++r) {
            html += open(realisticRowStyle);
            for (int c = 0; c < cellsPerRow; ++c, ++cell) {
                int j = realisticCellStyleIndex(cell);
                html += open(c % 2 ? realisticFlexCellStyle(j) : realisticFixedCellStyle(j)) + "</div>";
            }
            html += "</div>";
        }
        html += "</div>";
    }
    return html
        + "</div><script>(function () { function onClick(event) { window.clicked = event.target; }"
          " var all = document.querySelectorAll('#root div');"
          " for (var i = 0; i < all.length; i++) all[i].addEventListener('click', onClick); })();"
          "</script></body></html>";
}

// Raw Yoga ---------------------------------------------------------------------------------------------

struct NodeFree {
    void operator()(YGNodeRef node) const { YGNodeFreeRecursive(node); }
};
using Tree = std::unique_ptr<YGNode, NodeFree>;

YGConfigRef rawConfig()
{
    static YGConfigRef config = [] {
        YGConfigRef made = YGConfigNew();
        YGConfigSetExperimentalFeatureEnabled(made, YGExperimentalFeatureWebFlexBasis, true);
        // The engine's own settings: its pixel grid is the screen's.
        YGConfigSetPointScaleFactor(made, static_cast<float>(ui::Screen::main().scale()));
        return made;
    }();
    return config;
}

// An empty leaf measures nothing, as the engine's empty views answer; a node with a measure
// function is also rounded to the pixel grid as the engine's leaves are.
YGSize measureEmpty(YGNodeConstRef, float, YGMeasureMode, float, YGMeasureMode)
{
    return { 0, 0 };
}

YGNodeRef rawNode()
{
    YGNodeRef node = YGNodeNewWithConfig(rawConfig());
    YGNodeStyleSetFlexShrink(node, 1);
    YGNodeStyleSetAlignItems(node, YGAlignStretch);
    YGNodeStyleSetAlignContent(node, YGAlignStretch);
    return node;
}

Tree rawTree()
{
    YGNodeRef root = rawNode();
    YGNodeStyleSetWidth(root, pageWidth);
    for (int s = 0; s < sections; ++s) {
        YGNodeRef section = rawNode();
        YGNodeStyleSetPadding(section, YGEdgeAll, 4);
        YGNodeStyleSetMargin(section, YGEdgeBottom, 2);
        YGNodeInsertChild(root, section, YGNodeGetChildCount(root));
        for (int r = 0; r < rowsPerSection; ++r) {
            YGNodeRef row = rawNode();
            YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
            YGNodeStyleSetHeight(row, 24);
            YGNodeInsertChild(section, row, YGNodeGetChildCount(section));
            for (int c = 0; c < cellsPerRow; ++c) {
                YGNodeRef cell = rawNode();
                if (c % 2)
                    YGNodeStyleSetFlex(cell, 1);
                else
                    YGNodeStyleSetWidth(cell, 20);
                YGNodeStyleSetHeight(cell, 20);
                YGNodeStyleSetMargin(cell, YGEdgeAll, 1);
                YGNodeSetMeasureFunc(cell, measureEmpty);
                YGNodeInsertChild(row, cell, YGNodeGetChildCount(row));
            }
        }
    }
    return Tree(root);
}

// The realistic page's tree: its class margins under the inline styles.
Tree rawRealisticTree()
{
    YGNodeRef root = rawNode();
    YGNodeStyleSetWidth(root, pageWidth);
    int cell = 0;
    for (int s = 0; s < sections; ++s) {
        YGNodeRef section = rawNode();
        YGNodeStyleSetPadding(section, YGEdgeAll, 4);
        YGNodeStyleSetMargin(section, YGEdgeLeft, 0);
        YGNodeStyleSetMargin(section, YGEdgeTop, 0);
        YGNodeStyleSetMargin(section, YGEdgeRight, 0);
        YGNodeStyleSetMargin(section, YGEdgeBottom, 2);
        YGNodeInsertChild(root, section, YGNodeGetChildCount(root));
        for (int r = 0; r < rowsPerSection; ++r) {
            YGNodeRef row = rawNode();
            YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
            YGNodeStyleSetHeight(row, 24);
            YGNodeStyleSetMargin(row, YGEdgeAll, 0);
            YGNodeInsertChild(section, row, YGNodeGetChildCount(section));
            for (int c = 0; c < cellsPerRow; ++c, ++cell) {
                int j = realisticCellStyleIndex(cell);
                YGNodeRef node = rawNode();
                if (c % 2) {
                    YGNodeStyleSetFlex(node, 1);
                    YGNodeStyleSetPadding(node, YGEdgeLeft, static_cast<float>(j));
                } else {
                    YGNodeStyleSetWidth(node, static_cast<float>(12 + j));
                }
                YGNodeStyleSetHeight(node, 20);
                YGNodeStyleSetMargin(node, YGEdgeAll, 1);
                YGNodeSetMeasureFunc(node, measureEmpty);
                YGNodeInsertChild(row, node, YGNodeGetChildCount(row));
            }
        }
    }
    return Tree(root);
}

struct Frame {
    float x, y, width, height;
};

// The frames of the tree read back, rounded to half points as the engine rounds them.
void readFrames(YGNodeRef node, std::vector<Frame>& frames)
{
    float left = YGNodeLayoutGetLeft(node), top = YGNodeLayoutGetTop(node);
    float x = std::round(left * 2) / 2, y = std::round(top * 2) / 2;
    frames.push_back({ x, y, std::round((left + YGNodeLayoutGetWidth(node)) * 2) / 2 - x,
        std::round((top + YGNodeLayoutGetHeight(node)) * 2) / 2 - y });
    for (size_t i = 0, count = YGNodeGetChildCount(node); i < count; ++i)
        readFrames(YGNodeGetChild(node, i), frames);
}

// At the page's size, as the engine lays out its body.
void layOut(YGNodeRef root, std::vector<Frame>& frames)
{
    YGNodeCalculateLayout(root, pageWidth, pageHeight, YGNodeStyleGetDirection(root));
    frames.clear();
    readFrames(root, frames);
}

bool operator==(const Frame& a, const Frame& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The native page --------------------------------------------------------------------------------------

std::shared_ptr<XQWidget> benchWidget()
{
    return bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
}

std::shared_ptr<QNTPageView> makePage()
{
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, benchWidget());
    return QNTPageView::create(ui::Rect(0, 0, pageWidth, pageHeight), context);
}

// A page whose script's benchStarted() (see nativePageScript) sets `started` to the time it is
// called, and its benchScripted() (after the page's own calls, before contentLoaded) `scripted`.
std::shared_ptr<QNTPageView> makeTimedPage(
    std::chrono::steady_clock::time_point& started, std::chrono::steady_clock::time_point* scripted = nullptr)
{
    auto page = makePage();
    auto& context = page->bridge().jsContext();
    context.setGlobalFunction("benchStarted",
        [&started](js::Context&, const std::vector<js::ValueRef>&, const js::ValueRef&) -> js::ValueRef {
            started = std::chrono::steady_clock::now();
            return {};
        });
    context.setGlobalFunction("benchScripted",
        [scripted](js::Context&, const std::vector<js::ValueRef>&, const js::ValueRef&) -> js::ValueRef {
            if (scripted)
                *scripted = std::chrono::steady_clock::now();
            return {};
        });
    return page;
}

// The frames the layout pass gave the components (what their views, made or not, show), in the
// order readFrames lists the raw tree's. Read without asking for a view, so that the check makes
// none.
void componentFrames(QNTComponent& component, std::vector<Frame>& frames)
{
    ui::Rect frame = component.calculatedFrame();
    frames.push_back({ static_cast<float>(frame.origin.x), static_cast<float>(frame.origin.y),
        static_cast<float>(frame.size.width), static_cast<float>(frame.size.height) });
    for (const auto& child : component.subcomponents())
        componentFrames(*child, frames);
}

// Whether the page laid out the tree exactly as raw Yoga does (so both did the same work).
bool sameFramesAsRawYoga(QNTPageView& page, Tree (*makeTree)() = rawTree)
{
    std::vector<Frame> engine, raw;
    componentFrames(*page.componentManager()->rootComponent(), engine);
    Tree tree = makeTree();
    layOut(tree.get(), raw);
    return engine == raw;
}

// Loads the script and waits for the root's first frame.
bool loadPage(QNTPageView& page, const std::string& script)
{
    page.loadHTMLString(script, "file://" + benchWidget()->folderPath() + "/index.qnt");
    return runUntil([&] {
        auto root = page.loadFinished() ? page.componentManager()->rootComponent() : nullptr;
        return root && root->isViewLoaded() && root->view()->frame().size.width > 0;
    });
}

void rawYogaBuildOnce(std::vector<Frame>& frames, Tree (*makeTree)() = rawTree);

// The medians of the WebKit builds measured so far in this run (0 before), in seconds.
double webKitBuildMedian = 0;
double webKitRealisticBuildMedian = 0;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// `fromStart`: timed by hand from the page's start handler (inside $_start) to the first frame
// applied, as the page's own work; otherwise from the load call, the framework and the page
// script included.
void nativeBuild(benchmark::State& state, bool withTree, bool fromStart = false, bool realistic = false)
{
    if (!benchWidget()) {
        state.SkipWithError("the engine scripts are missing (build the xqenginescripts target)");
        return;
    }
    std::string script = realistic ? realisticPageScript() : nativePageScript(withTree, fromStart);
    size_t bytes = 0;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::chrono::steady_clock::time_point started;
        auto page = makeTimedPage(started);
        size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        if (!loadPage(*page, script)) {
            state.SkipWithError("the page did not show");
            break;
        }
        if (fromStart)
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        state.PauseTiming();
        bytes = mallinfo2().uordblks - before;
        if (withTree && !checked) {
            checked = true;
            if (!sameFramesAsRawYoga(*page, realistic ? rawRealisticTree : rawTree)) {
                state.SkipWithError("the page's frames differ from raw Yoga's");
                break;
            }
        }
        page.reset();
        state.ResumeTiming();
    }
    if (withTree)
        state.counters["bytes_per_component"] = static_cast<double>(bytes) / componentCount;
}

// NativeBuildFromStart with raw Yoga builds timed just before every page (the fastest of five, so
// that the raw side is as warm as in its own loop), so that each ratio compares the two under the
// same load of this shared machine: the counters are the medians of the raw times and of the
// ratios.
void buildAgainstRawYoga(benchmark::State& state, bool realistic)
{
    if (!benchWidget()) {
        state.SkipWithError("the engine scripts are missing (build the xqenginescripts target)");
        return;
    }
    std::string script = realistic ? realisticPageScript() : nativePageScript(true, true);
    Tree (*makeTree)() = realistic ? rawRealisticTree : rawTree;
    std::vector<double> raws, ratios, natives, scripts;
    std::vector<Frame> frames;
    for (auto _ : state) {
        state.PauseTiming();
        std::chrono::steady_clock::time_point started, scripted;
        auto page = makeTimedPage(started, &scripted);
        double raw = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 5; ++i) {
            auto before = std::chrono::steady_clock::now();
            rawYogaBuildOnce(frames, makeTree);
            raw = std::min(raw, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        }
        state.ResumeTiming();
        if (!loadPage(*page, script)) {
            state.SkipWithError("the page did not show");
            break;
        }
        double native = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(native);
        natives.push_back(native);
        scripts.push_back(std::chrono::duration<double>(scripted - started).count());
        raws.push_back(raw);
        ratios.push_back(native / raws.back());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["raw_yoga_ms"] = median(raws) * 1000;
    state.counters["ratio"] = median(ratios);
    // The page's script up to its contentLoaded (with the engine's work on the lists sent
    // meanwhile).
    state.counters["script_ms"] = median(scripts) * 1000;
    double web = realistic ? webKitRealisticBuildMedian : webKitBuildMedian;
    if (web > 0)
        state.counters["webkit_fraction"] = median(natives) / web;
}

void NativeBuildAgainstRawYoga(benchmark::State& state)
{
    buildAgainstRawYoga(state, false);
}

void RealisticBuildAgainstRawYoga(benchmark::State& state)
{
    buildAgainstRawYoga(state, true);
}

void RealisticBuildFromStart(benchmark::State& state)
{
    nativeBuild(state, true, true, true);
}

void NativeBuild(benchmark::State& state)
{
    nativeBuild(state, true);
}

void NativeBuildEmpty(benchmark::State& state)
{
    nativeBuild(state, false);
}

void NativeBuildFromStart(benchmark::State& state)
{
    nativeBuild(state, true, true);
}

// One raw build, not inlined so that an instruction-counting profiler can find it.
[[gnu::noinline]] void rawYogaBuildOnce(std::vector<Frame>& frames, Tree (*makeTree)())
{
    Tree tree = makeTree();
    layOut(tree.get(), frames);
    benchmark::DoNotOptimize(frames.data());
}

void RawYogaBuild(benchmark::State& state)
{
    std::vector<Frame> frames;
    for (auto _ : state)
        rawYogaBuildOnce(frames);
}

void RealisticRawYogaBuild(benchmark::State& state)
{
    std::vector<Frame> frames;
    for (auto _ : state)
        rawYogaBuildOnce(frames, rawRealisticTree);
}

// The page of the whole tree, shown; none (the benchmark skipped) when it cannot be.
std::shared_ptr<QNTPageView> shownPage(benchmark::State& state)
{
    if (!benchWidget()) {
        state.SkipWithError("the engine scripts are missing");
        return nullptr;
    }
    auto page = makePage();
    if (!loadPage(*page, nativePageScript(true))) {
        state.SkipWithError("the page did not show");
        return nullptr;
    }
    return page;
}

void NativeRelayout(benchmark::State& state)
{
    auto page = shownPage(state);
    if (!page)
        return;
    auto root = page->componentManager()->rootComponent();
    bool narrow = true;
    for (auto _ : state) {
        narrow = !narrow;
        root->_updateWidth(narrow ? "375px" : "360px");
        root->handleDisplayLink(); // the frame's layout pass: layout and every frame applied
    }
}

void RawYogaRelayout(benchmark::State& state)
{
    Tree tree = rawTree();
    std::vector<Frame> frames;
    layOut(tree.get(), frames);
    bool narrow = true;
    for (auto _ : state) {
        narrow = !narrow;
        YGNodeStyleSetWidth(tree.get(), narrow ? 375 : 360);
        layOut(tree.get(), frames);
        benchmark::DoNotOptimize(frames.data());
    }
}

// NativeRelayout and RawYogaRelayout alternated in blocks of ten relayouts each (so that each side
// keeps its tree in the caches), so that the ratio compares the two under the same load of this
// shared machine: an iteration is a block of each, "ratio" the median of the blocks' ratios.
void RelayoutAgainstRawYoga(benchmark::State& state)
{
    auto page = shownPage(state);
    if (!page)
        return;
    auto root = page->componentManager()->rootComponent();
    Tree tree = rawTree();
    std::vector<Frame> frames;
    layOut(tree.get(), frames);
    constexpr int block = 10;
    std::vector<double> ratios;
    bool narrow = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            narrow = !narrow;
            root->_updateWidth(narrow ? "375px" : "360px");
            root->handleDisplayLink();
        }
        auto nativeDone = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            narrow = !narrow;
            YGNodeStyleSetWidth(tree.get(), narrow ? 375 : 360);
            layOut(tree.get(), frames);
            benchmark::DoNotOptimize(frames.data());
        }
        auto rawDone = std::chrono::steady_clock::now();
        double native = std::chrono::duration<double>(nativeDone - start).count();
        state.SetIterationTime(native / block);
        ratios.push_back(native / std::chrono::duration<double>(rawDone - nativeDone).count());
    }
    state.counters["ratio"] = median(ratios);
}

void NativeRestyle(benchmark::State& state)
{
    auto page = shownPage(state);
    if (!page)
        return;
    auto root = page->componentManager()->rootComponent();
    bool narrow = true;
    for (auto _ : state) {
        narrow = !narrow;
        page->bridge().evaluateScript(
            narrow ? "body.setAttribute('class', 'narrow')" : "body.setAttribute('class', 'wide')");
        root->handleDisplayLink();
    }
    if (root->view()->frame().size.width != (narrow ? 375 : 320))
        state.SkipWithError("the class change did not reach the layout");
}

// WebKitGTK --------------------------------------------------------------------------------------------

bool loadWebPage(bench::WebPage& page, const std::string& html)
{
    page.finished = page.failed = false;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(page.view), html.c_str(), "file:///bench/");
    if (!runUntil([&] { return page.finished || page.failed; }) || page.failed)
        return false;
    // Layout done: the root's height asked for.
    return bench::evaluateNumber(page, "document.getElementById('root').offsetHeight") > 0;
}

// This process's CPU time, in seconds.
double processSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The load call to layout done. What the native builds set themselves against is the run's
// median of the CPU time WebKit spent on it: this process's (the CPU column, as the benchmark
// reports it) and its web processes' ("web_process_cpu_ms"), together "webkit_cpu_ms". The wall
// time of a web load mostly waits for the web process and its first frame.
void webKitBuild(benchmark::State& state, const std::string& html, double& medianSeconds)
{
    auto page = bench::makeWebPage(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    if (!page) {
        state.SkipWithError("needs a display (xvfb-run -a)");
        return;
    }
    static std::vector<double> times[2];
    std::vector<double>& kept = times[&medianSeconds == &webKitBuildMedian ? 0 : 1];
    std::vector<double> webProcess;
    for (auto _ : state) {
        // The web processes' time is read outside the timed part, and outside this process's.
        state.PauseTiming();
        double webBefore = bench::descendantCpuSeconds();
        state.ResumeTiming();
        double before = processSeconds();
        if (!loadWebPage(*page, html)) {
            state.SkipWithError("the page did not load");
            break;
        }
        double own = processSeconds() - before;
        state.PauseTiming();
        double web = bench::descendantCpuSeconds() - webBefore;
        state.ResumeTiming();
        kept.push_back(own + web);
        webProcess.push_back(web);
    }
    medianSeconds = median(kept);
    state.counters["web_process_cpu_ms"] = median(webProcess) * 1000;
    state.counters["webkit_cpu_ms"] = medianSeconds * 1000;
}

void WebKitBuild(benchmark::State& state)
{
    webKitBuild(state, webPage(), webKitBuildMedian);
}

void RealisticWebKitBuild(benchmark::State& state)
{
    webKitBuild(state, realisticWebPage(), webKitRealisticBuildMedian);
}

// Timed inside the page (performance.now() around the class change and the forced layout), over
// many changes in one script so that the timer's coarse steps do not matter.
void WebKitRestyle(benchmark::State& state)
{
    auto page = bench::makeWebPage(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    if (!page || !loadWebPage(*page, webPage())) {
        state.SkipWithError("needs a display (xvfb-run -a)");
        return;
    }
    std::string script
        = "(function () { var root = document.getElementById('root'); var start = performance.now();"
          " for (var i = 0; i < "
        + std::to_string(webRestyleRepeats)
        + "; i++) { root.className = root.className === 'narrow' ? 'wide' : 'narrow'; root.offsetHeight; }"
          " return (performance.now() - start) / "
        + std::to_string(webRestyleRepeats) + "; })()";
    for (auto _ : state) {
        double milliseconds = bench::evaluateNumber(*page, script);
        if (std::isnan(milliseconds)) {
            state.SkipWithError("the script failed");
            break;
        }
        state.SetIterationTime(milliseconds / 1000);
    }
}

} // namespace

// The web views first: they start before the native benchmarks set up their sandbox and bundle.
BENCHMARK(WebKitBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RealisticWebKitBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(WebKitRestyle)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(NativeBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(NativeBuildEmpty)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(NativeBuildFromStart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(NativeBuildAgainstRawYoga)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(RawYogaBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RealisticBuildFromStart)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(RealisticBuildAgainstRawYoga)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(RealisticRawYogaBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(NativeRelayout)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RawYogaRelayout)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RelayoutAgainstRawYoga)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(40)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(NativeRestyle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
