// Drawing a native screen of 200 labelled cards at 375 x 667 points, scale 2 (750 x 1334 pixels):
// each card has a rounded corner, a linear-gradient background, a shadow and a label, drawn by
// the component engine's background layer and label through the toolkit renderer. Measured in
// one run against:
//   - WebKitSnapshot: the same cards as a web page in WebKitGTK, one snapshot of the visible
//     page per iteration (its frame time);
//   - PangoBareMeasure: measuring the 1,000 label texts with Pango directly, against
//     LabelMeasure, the same texts through QNTLabel (font, line spacing, attributes).
// NativeFrame redraws every card (bitmaps rendered again) and renders the screen; NativeRender
// renders the screen with the cards' bitmaps kept; NativeChange changes one card's label and
// renders the screen (the renderer draws only that card's pixels again). Their counters are the
// renderer's statistics per frame: layers drawn into bitmaps of their own, layers composited from
// kept bitmaps, shadows blurred, views drawn, canvas pixels drawn.
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY
// is unset (by hand: xvfb-run -a build-bench/bench/bench_native_drawing).

#include "native/core/drawing/QNTBackgroundLayer.h"
#include "native/core/text/QNTLabel.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <cfloat>
#include <cstdlib>
#include <gtk/gtk.h>
#include <pango/pango.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int columns = 10;
constexpr int rows = 20;
constexpr double screenWidth = 375;
constexpr double screenHeight = 667;
constexpr double cardWidth = screenWidth / columns;
constexpr double cardHeight = screenHeight / rows;
constexpr double limitSeconds = 30;
constexpr int labelCount = 1000;

const QNTStyleDictionary cardStyle { { "borderRadius", "6px" }, { "border", "1px solid #c0c8d0" },
    { "backgroundImage", "linear-gradient(to bottom, #ffffff, #dde6f0)" } };
const QNTStyleDictionary labelStyle { { "fontSize", "9px" }, { "color", "#203040" },
    { "lineHeight", "1.2" } };

class CardHost : public QNTBackgroundLayerHost {
public:
    ui::View* card = nullptr;
    ui::EdgeInsets paddingInset() const override { return { 1, 1, 1, 1 }; }
    ui::EdgeInsets contentInset() const override { return { 3, 3, 3, 3 }; }
    std::weak_ptr<const QNTUnitContext> unitContext() const override { return {}; }
    std::optional<std::string> pathForURL(std::string_view url) const override { return std::string(url); }
    ui::View* view() const override { return card; }
};

struct Screen {
    std::shared_ptr<ui::View> root;
    std::vector<std::shared_ptr<QNTBackgroundLayer>> layers;
};

Screen makeScreen()
{
    Screen screen;
    screen.root = std::make_shared<ui::View>(ui::Rect(0, 0, screenWidth, screenHeight));
    screen.root->setBackgroundColor(ui::Color(0.95, 0.95, 0.97));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            auto card = std::make_shared<ui::View>(
                ui::Rect(column * cardWidth + 2, row * cardHeight + 2, cardWidth - 4, cardHeight - 4));
            card->layer()->setShadowOpacity(0.3);
            card->layer()->setShadowRadius(2);
            card->layer()->setShadowOffset({ 0, 1 });
            auto host = std::make_shared<CardHost>();
            host->card = card.get();
            auto layer = QNTBackgroundLayer::create(host);
            layer->applyBackgroundAttachment(std::nullopt);
            layer->setLayerFrame(card->bounds());
            layer->borderInfo().updateWithStyle(cardStyle);
            layer->applyStyle(cardStyle);
            layer->displayIfNeeded();
            auto label = std::make_shared<QNTLabel>(ui::Rect(3, 3, cardWidth - 10, cardHeight - 10));
            label->_setStyle(labelStyle);
            label->setText("Card " + std::to_string(row * columns + column + 1));
            card->addSubview(label);
            screen.root->addSubview(card);
            screen.layers.push_back(layer);
        }
    }
    return screen;
}

// The renderer's statistics of the measured frames, per frame.
void reportStatistics(benchmark::State& state)
{
    auto counts = ui::Renderer::statistics();
    auto perFrame = [&](const char* name, uint64_t value) {
        state.counters[name] = benchmark::Counter(static_cast<double>(value), benchmark::Counter::kAvgIterations);
    };
    perFrame("drawn", counts.layersDrawn);
    perFrame("kept", counts.layersComposited);
    perFrame("blurs", counts.shadowsBlurred);
    perFrame("views", counts.viewsDrawn);
    perFrame("pixels", counts.pixelsDrawn);
}

// A first frame of the screen, so that the measured frames start from kept bitmaps as a screen
// that is shown does.
Screen shownScreen()
{
    ui::Renderer::discardKeptBitmaps();
    Screen screen = makeScreen();
    benchmark::DoNotOptimize(ui::Renderer::render(*screen.root, 2));
    ui::Renderer::resetStatistics();
    return screen;
}

void NativeFrame(benchmark::State& state)
{
    Screen screen = shownScreen();
    for (auto _ : state) {
        for (const auto& layer : screen.layers) {
            layer->setBackgroundImage(nullptr); // the gradient is rendered again
            layer->display();
        }
        benchmark::DoNotOptimize(ui::Renderer::render(*screen.root, 2));
    }
    state.counters["cards"] = static_cast<double>(screen.layers.size());
    reportStatistics(state);
}
BENCHMARK(NativeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void NativeRender(benchmark::State& state)
{
    Screen screen = shownScreen();
    if (const char* path = std::getenv("XQ_BENCH_PNG"))
        ui::Renderer::writePNG(*screen.root, path, 2);
    ui::Renderer::resetStatistics();
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::Renderer::render(*screen.root, 2));
    reportStatistics(state);
}
BENCHMARK(NativeRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void NativeChange(benchmark::State& state)
{
    Screen screen = shownScreen();
    auto* card = screen.root->subviews()[42].get();
    auto* label = dynamic_cast<QNTLabel*>(card->subviews().front().get());
    int count = 0;
    for (auto _ : state) {
        label->setText(++count % 2 ? "Changed" : "Card 43");
        benchmark::DoNotOptimize(ui::Renderer::render(*screen.root, 2));
    }
    reportStatistics(state);
}
BENCHMARK(NativeChange)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string webPage()
{
    std::string html
        = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
          "body { margin: 0; background: #f2f2f7; width: 375px; display: flex; flex-wrap: wrap; "
          "font-family: Inter; } "
          ".c { box-sizing: border-box; width: 33.5px; height: 29.35px; margin: 2px; border-radius: 6px; "
          "border: 1px solid #c0c8d0; background-image: linear-gradient(to bottom, #ffffff, #dde6f0); "
          "box-shadow: 0 1px 2px rgba(0, 0, 0, 0.3); padding: 2px; font-size: 9px; color: #203040; "
          "line-height: 1.2; overflow: hidden; }"
          "</style></head><body>";
    for (int i = 0; i < rows * columns; ++i)
        html += "<div class=\"c\">Card " + std::to_string(i + 1) + "</div>";
    return html + "</body></html>";
}

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

void WebKitSnapshot(benchmark::State& state)
{
    if (!web::WebView::isAvailable()) {
        state.SkipWithError("needs a display (xvfb-run -a)");
        return;
    }
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_default_size(
        GTK_WINDOW(window), static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    bool finished = false;
    g_signal_connect(view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        }),
        &finished);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), webPage().c_str(), "file:///bench/");
    if (!runUntil([&] { return finished; })) {
        state.SkipWithError("the page did not load");
        gtk_widget_destroy(window);
        return;
    }
    for (auto _ : state) {
        struct Answer {
            bool done = false;
        } answer;
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                if (cairo_surface_t* surface
                    = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                    cairo_surface_destroy(surface);
                static_cast<Answer*>(data)->done = true;
            },
            &answer);
        if (!runUntil([&] { return answer.done; })) {
            state.SkipWithError("no snapshot");
            break;
        }
    }
    gtk_widget_destroy(window);
}
BENCHMARK(WebKitSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> labelTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < labelCount; ++i)
        texts.push_back("Label number " + std::to_string(i) + (i % 3 ? " with a longer second part" : ""));
    return texts;
}

void LabelMeasure(benchmark::State& state)
{
    auto texts = labelTexts();
    std::vector<std::shared_ptr<QNTLabel>> labels;
    for (const auto& text : texts) {
        auto label = std::make_shared<QNTLabel>();
        label->_setStyle(labelStyle);
        label->setText(text);
        labels.push_back(label);
    }
    // Each pass swaps every label's text between two, so that every measurement lays out anew
    // (a label keeps the layout of an unchanged text).
    bool swapped = false;
    for (auto _ : state) {
        swapped = !swapped;
        for (size_t i = 0; i < labels.size(); ++i) {
            labels[i]->setText(swapped ? texts[(i + 1) % texts.size()] : texts[i]);
            benchmark::DoNotOptimize(labels[i]->sizeThatFits({ 120, DBL_MAX }));
        }
    }
    state.counters["labels"] = labelCount;
}
BENCHMARK(LabelMeasure)->Unit(benchmark::kMillisecond);

void PangoBareMeasure(benchmark::State& state)
{
    auto texts = labelTexts();
    auto font = ui::Font::systemFont(9);
    for (auto _ : state) {
        for (const auto& text : texts) {
            PangoLayout* layout = pango_layout_new(ui::Font::pangoContext());
            pango_layout_set_font_description(layout, font->pangoDescription());
            pango_layout_set_width(layout, 120 * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
            pango_layout_set_text(layout, text.c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            benchmark::DoNotOptimize(logical);
            g_object_unref(layout);
        }
    }
    state.counters["labels"] = labelCount;
}
BENCHMARK(PangoBareMeasure)->Unit(benchmark::kMillisecond);

} // namespace
