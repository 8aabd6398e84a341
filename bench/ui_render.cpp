// Lays out and draws a tree of 1,000 views, 400 of them labels: a 10 x 20 grid of cells on a
// 375 x 667 point screen, each cell holding an icon, a title, a subtitle and a badge.

#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace ui;

namespace {

// Times the layout and drawing of a fixed view tree, the two steps together, and the measuring of
// one wrapped text. Each tree benchmark builds its own Tree before its timed loop, so construction
// and the first layout are not counted. New texts go from Tree to its cells, which mark themselves
// for layout; a layoutIfNeeded call on the root then brings the cells to measure their labels and
// place their subviews.
constexpr int columns = 10;
constexpr int rows = 20;
constexpr double screenWidth = 375;
constexpr double screenHeight = 667;

// What a label does for layout and drawing: measure its text, draw it.
class Label : public View {
public:
    TextLayout text;
    Size sizeThatFits(const Size& size) const override { return text.sizeThatFits(size); }
    void draw(cairo_t* cr, const Rect& rect) override { text.draw(cr, rect, effectiveInterfaceStyle()); }
};

class Cell : public View {
public:
    explicit Cell(const Rect& frame)
        : View(frame)
    {
        setBackgroundColor(Color(0.96, 0.96, 0.98));
        layer()->setCornerRadius(4);
        layer()->setBorderWidth(0.5);
        layer()->setBorderColor(Color(0.8, 0.8, 0.85));
        icon->setBackgroundColor(Color(0.2, 0.5, 0.9));
        icon->layer()->setCornerRadius(3);
        title->text.setFont(Font::systemFont(8, FontWeight::medium));
        subtitle->text.setFont(Font::systemFont(6));
        subtitle->text.setTextColor(Color(0.4, 0.4, 0.45));
        subtitle->text.setLineBreakMode(LineBreakMode::truncateTail);
        subtitle->text.setNumberOfLines(1);
        badge->setBackgroundColor(Color(0.9, 0.2, 0.2));
        badge->layer()->setCornerRadius(2.5);
        // The casts give the braced list a single element type; without them the mix of View and
        // Label pointers would not deduce.
        for (auto& view :
            { icon, std::static_pointer_cast<View>(title), std::static_pointer_cast<View>(subtitle), badge })
            addSubview(view);
    }

    // Only stores the texts and marks the cell; frames stay as they were until a layout pass runs.
    // Index 23 with generation 4 gives "Item 23" and a subtitle with row 2 and the number 4.
    void setTexts(int index, int generation)
    {
        title->text.setText("Item " + std::to_string(index));
        subtitle->text.setText(
            "Row " + std::to_string(index / columns) + " · 第" + std::to_string(generation) + "次");
        setNeedsLayout();
    }

    void layoutSubviews() override
    {
        Rect b = bounds();
        icon->setFrame({ 2, 2, 8, 8 });
        badge->setFrame({ b.width() - 7, 2, 5, 5 });
        double textWidth = b.width() - 4;
        // Labels are measured before they are placed, since their frames take the measured size.
        // In a cell 35.5 wide, textWidth is 31.5 and the title is offered 21.5, which from x = 12
        // ends 2 short of the right edge.
        Size titleSize = title->sizeThatFits({ textWidth - 10, b.height() });
        title->setFrame({ 12, 2, titleSize.width, titleSize.height });
        Size subtitleSize = subtitle->sizeThatFits({ textWidth, b.height() });
        // Placed from the bottom up, so a taller subtitle starts higher and keeps its margin of 2.
        subtitle->setFrame(
            { 2, b.height() - subtitleSize.height - 2, subtitleSize.width, subtitleSize.height });
    }

    // The subviews are made by these initialisers, before the constructor's body runs, so it can
    // style them at once.
    std::shared_ptr<View> icon = View::create();
    std::shared_ptr<Label> title = std::make_shared<Label>();
    std::shared_ptr<Label> subtitle = std::make_shared<Label>();
    std::shared_ptr<View> badge = View::create();
};

struct Tree {
    std::shared_ptr<View> root = View::create({ 0, 0, screenWidth, screenHeight });
    // Kept in index order, so that relayout gives each cell the same index as the constructor did.
    std::vector<std::shared_ptr<Cell>> cells;

    Tree()
    {
        root->setBackgroundColor(Color::white());
        double width = screenWidth / columns, height = screenHeight / rows;
        for (int i = 0; i < columns * rows; ++i) {
            // Each grid slot is 37.5 x 33.35, inset by 1 on every side. Cell 23 is column 3, row
            // 2, so its origin is (113.5, 67.7).
            auto cell = std::make_shared<Cell>(
                Rect { (i % columns) * width + 1, (i / columns) * height + 1, width - 2, height - 2 });
            cell->setTexts(i, 0);
            root->addSubview(cell);
            cells.push_back(cell);
        }
        root->layoutIfNeeded();
    }

    size_t viewCount() const { return count(*root); }
    static size_t count(const View& view)
    {
        // Counts the view itself, so the root is included: 1 + 200 * 5 = 1,001.
        size_t total = 1;
        for (auto& subview : view.subviews())
            total += count(*subview);
        return total;
    }

    // New texts everywhere, so that every label is measured again.
    void relayout(int generation)
    {
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i]->setTexts(static_cast<int>(i), generation);
        root->layoutIfNeeded();
    }
};

void BM_LayoutThousandViews(benchmark::State& state)
{
    Tree tree;
    int generation = 0;
    // Starts at 1, as the constructor used generation 0, so the subtitles differ from the first
    // pass on.
    for (auto _ : state)
        tree.relayout(++generation);
    state.counters["views"] = static_cast<double>(tree.viewCount());
}
BENCHMARK(BM_LayoutThousandViews)->Unit(benchmark::kMillisecond);

void BM_DrawThousandViews(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        auto image = Renderer::render(*tree.root, 2);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(image);
    }
    state.counters["views"] = static_cast<double>(tree.viewCount());
}
BENCHMARK(BM_DrawThousandViews)->Unit(benchmark::kMillisecond);

void BM_LayoutAndDrawThousandViews(benchmark::State& state)
{
    Tree tree;
    int generation = 0;
    for (auto _ : state) {
        tree.relayout(++generation);
        auto image = Renderer::render(*tree.root, 2);
        benchmark::DoNotOptimize(image);
    }
    state.counters["views"] = static_cast<double>(tree.viewCount());
}
BENCHMARK(BM_LayoutAndDrawThousandViews)->Unit(benchmark::kMillisecond);

void BM_MeasureLabelText(benchmark::State& state)
{
    TextLayout text;
    text.setFont(Font::systemFont(15));
    int generation = 0;
    for (auto _ : state) {
        text.setText("A widget's page text, wrapped in a width: 第" + std::to_string(++generation) + "行");
        // The huge height leaves the width of 200 as the only practical limit.
        benchmark::DoNotOptimize(text.sizeThatFits({ 200, 1e9 }));
    }
}
BENCHMARK(BM_MeasureLabelText)->Unit(benchmark::kMicrosecond);

} // namespace
