// How hit testing and layout grow with the number of views: a flat grid of N cells of two
// subviews each, resized so that every cell's autoresizing runs. Google Benchmark fits the
// complexity; both should come out linear (O(N)) or better.

#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <cmath>

using namespace ui;

namespace {

std::shared_ptr<View> makeGrid(int count, double width, double height)
{
    auto root = View::create(Rect(0, 0, width, height));
    int columns = std::max(1, static_cast<int>(std::sqrt(count)));
    double cellWidth = width / columns;
    double cellHeight = height / ((count + columns - 1) / columns);
    for (int i = 0; i < count; ++i) {
        auto cell = View::create(Rect((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight));
        cell->setAutoresizingMask(FlexibleLeftMargin | FlexibleWidth | FlexibleTopMargin
            | FlexibleHeight);
        auto inner = View::create(Rect(1, 1, cellWidth - 2, cellHeight - 2));
        inner->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        cell->addSubview(inner);
        root->addSubview(cell);
    }
    return root;
}

void BM_HitTest(benchmark::State& state)
{
    auto root = makeGrid(static_cast<int>(state.range(0)), 375, 667);
    Point points[] = { { 1, 1 }, { 187, 333 }, { 370, 660 } };
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->hitTest(points[next++ % 3], nullptr));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HitTest)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

void BM_ResizeAndLayout(benchmark::State& state)
{
    auto root = makeGrid(static_cast<int>(state.range(0)), 375, 667);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        root->setFrame(Rect(0, 0, wide ? 414 : 375, wide ? 736 : 667));
        root->layoutIfNeeded();
        base::RunLoop::main().drain(); // the deferred layout pass, as the next turn of the loop would
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ResizeAndLayout)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

} // namespace
