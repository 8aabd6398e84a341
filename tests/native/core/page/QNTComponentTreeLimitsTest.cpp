// What a page cannot make of its component tree: a tree that closes on itself, a tree deeper than
// the engine's limit; and what the engine does with many siblings and deep parameters.
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/Limits.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/native/core/page/NativePageFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using xqtest::NativePageTest;

namespace {

// body > a > b > c, and a page timer that counts its runs.
const char* treeLimitsChainPage = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var a = document.createElement('view', { id: 'a', style: 'height: 100px' });
    var b = document.createElement('view', { id: 'b', style: 'height: 50px' });
    var c = document.createElement('view', { id: 'c', style: 'height: 20px' });
    body.appendChild(a);
    a.appendChild(b);
    b.appendChild(c);
    window.els = { body: body, a: a, b: b, c: c };
    window.ticks = 0;
    var timer = document.createElement('$timer', { delay: 100, repeat: true });
    timer.addEventListener('run', function () { ticks++; });
    timer.call('start');
    window.attempt = function (fn) {
        try { fn(); return 'added'; } catch (e) { return e.name; }
    };
    document.contentLoaded();
});
)";

// A chain of `levels` views under the body (the body counts as the first level), each one
// point lower than its parent and drawn; `top` is the first view, `bottom` the last.
const char* treeLimitsDeepPage = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    window.els = { body: body };
    window.chain = function (parent, levels) {
        var top = null, at = parent;
        for (var i = 1; i < levels; i++) {
            var view = document.createElement('view',
                { id: 'v' + i, style: 'padding-top: 1px; background-color: #ff0000' });
            at.appendChild(view);
            if (!top) top = view;
            at = view;
        }
        return { top: top, bottom: at };
    };
    window.attempt = function (fn) {
        try { fn(); return 'added'; } catch (e) { return e.name == 'TypeError' ? String(e) : e.name; }
    };
    document.contentLoaded();
});
)";

size_t treeLimitsLevelsBelow(const std::shared_ptr<QNTComponent>& top)
{
    size_t levels = 1;
    for (auto at = top; !at->subcomponents().empty(); at = at->subcomponents().front())
        ++levels;
    return levels;
}

} // namespace

class NativeTreeLimitsTest : public NativePageTest {
protected:
    // The tree is as the chain page made it, in the framework and in the engine, laid out.
    void expectChainUnchanged()
    {
        EXPECT_EQ(eval("els.body.children.length === 1 && els.a.parent === els.body && els.b.parent === els.a"
                       " && els.c.parent === els.b && els.c.children.length === 0"
                       " && els.a.children.length === 1 && els.b.children.length === 1"),
            true);
        ASSERT_TRUE(component("a") && component("b") && component("c"));
        EXPECT_EQ(component("a")->supercomponent(), body());
        EXPECT_EQ(component("b")->supercomponent(), component("a"));
        EXPECT_EQ(component("c")->supercomponent(), component("b"));
        EXPECT_TRUE(component("c")->subcomponents().empty());
        ASSERT_EQ(body()->subcomponents().size(), 1u);
        frame();
        EXPECT_EQ(component("a")->calculatedFrame(), ui::Rect(0, 0, 375, 100));
        EXPECT_EQ(component("c")->calculatedFrame(), ui::Rect(0, 0, 375, 20));
    }

    // Page timer runs go on.
    void expectTimerRuns()
    {
        double before = eval("ticks").get<double>();
        m_clock.advance(1.0);
        EXPECT_GE(eval("ticks").get<double>(), before + 5);
    }
};

TEST_F(NativeTreeLimitsTest, AnAncestorOrItselfIsRefusedAsAChildByTheFramework)
{
    load(treeLimitsChainPage);
    struct TreeLimitsRefusal {
        const char* what;
        const char* script;
    };
    for (const TreeLimitsRefusal& refusal : {
             TreeLimitsRefusal { "itself", "els.a.appendChild(els.a)" },
             TreeLimitsRefusal { "its parent", "els.b.appendChild(els.a)" },
             TreeLimitsRefusal { "its grandparent", "els.c.appendChild(els.a)" },
             TreeLimitsRefusal { "its grandparent at an index", "els.c.appendChild(els.a, 0)" },
             TreeLimitsRefusal { "the root", "els.c.appendChild(els.body, 0)" },
         }) {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(
            eval(std::string("attempt(function () { ") + refusal.script + "; })"), "HierarchyRequestError");
        expectChainUnchanged();
    }
    EXPECT_TRUE(m_delegate->exceptions.empty());
    expectTimerRuns();
    // The tree still takes what it may.
    eval("window.d = document.createElement('view', { id: 'd', style: 'height: 5px' }); els.c.appendChild(d);"
         " els.a.appendChild(els.c, 0); 0");
    frame();
    EXPECT_EQ(component("d")->supercomponent(), component("c"));
    EXPECT_EQ(component("c")->supercomponent(), component("a"));
    EXPECT_EQ(component("a")->subcomponents().front(), component("c"));
}

TEST_F(NativeTreeLimitsTest, AnAncestorOrItselfIsRefusedAsAChildByTheEngine)
{
    load(treeLimitsChainPage);
    struct TreeLimitsHookRefusal {
        const char* what;
        const char* script;
    };
    // The page's own hook calls, past the framework; each followed by a set that does apply.
    size_t reported = 0;
    for (const TreeLimitsHookRefusal& refusal : {
             TreeLimitsHookRefusal { "itself", "bridge.set(els.a.ref, { parent: els.a.ref })" },
             TreeLimitsHookRefusal { "its parent", "bridge.set(els.a.ref, { parent: els.b.ref })" },
             TreeLimitsHookRefusal { "its grandparent", "bridge.set(els.a.ref, { parent: els.c.ref })" },
             TreeLimitsHookRefusal {
                 "its grandparent at an index", "bridge.set(els.a.ref, { parent: els.c.ref, index: 0 })" },
             TreeLimitsHookRefusal {
                 "its grandparent by number", "bridge.set(els.a.ref, { parent: Number(els.c.ref) })" },
         }) {
        SCOPED_TRACE(refusal.what);
        eval(std::string(refusal.script) + "; els.c.setAttribute('title', 't'); 0");
        expectChainUnchanged();
        ASSERT_EQ(m_delegate->exceptions.size(), ++reported) << m_delegate->exceptions.back();
        EXPECT_TRUE(m_delegate->exceptions.back().starts_with("HierarchyRequestError: "))
            << m_delegate->exceptions.back();
    }
    frame();
    EXPECT_EQ(component("c")->storedAttribute("title"), base::Value("t"));
    expectTimerRuns();
}

TEST_F(NativeTreeLimitsTest, ATreeNestsUpToTheLimitAndNoDeeper)
{
    constexpr size_t limit = base::limits::maxTreeDepth;
    load(treeLimitsDeepPage);
    // The body and limit - 1 views below it: the limit exactly.
    eval("window.full = chain(els.body, " + std::to_string(limit) + "); 0");
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions.front();
    frame();
    ASSERT_EQ(treeLimitsLevelsBelow(body()), limit);
    // One more level is refused, at the bottom or with a subtree of two.
    EXPECT_EQ(eval("attempt(function () { full.bottom.appendChild(document.createElement('view')); })"),
        "HierarchyRequestError");
    EXPECT_EQ(eval("window.pair = document.createElement('view', { id: 'pair' });"
                   " pair.appendChild(document.createElement('view'));"
                   " attempt(function () { full.bottom.parent.appendChild(pair); })"),
        "HierarchyRequestError");
    // A detached chain of the limit's levels cannot go under the body.
    EXPECT_EQ(eval("window.loose = document.createElement('view', { id: 'loose' }); chain(loose, "
                  + std::to_string(limit) + "); attempt(function () { els.body.appendChild(loose); })"),
        "HierarchyRequestError");
    EXPECT_EQ(eval("full.bottom.children.length === 0 && loose.parent === null"), true);
    frame();
    EXPECT_EQ(treeLimitsLevelsBelow(body()), limit);
    EXPECT_FALSE(component("loose")->supercomponent());

    // Laid out, styled and drawn at the limit: each level one point below its parent.
    auto bottom = body();
    while (!bottom->subcomponents().empty())
        bottom = bottom->subcomponents().front();
    EXPECT_EQ(bottom->calculatedFrame().origin.y, 1);
    ASSERT_TRUE(bottom->isViewLoaded());
    ui::Point inPage = bottom->view()->convertPointToView({ 0, 0 }, m_page->pageView().get());
    EXPECT_EQ(inPage.y, static_cast<double>(limit - 2));
    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 10, 300), "#ff0000"));
    // Torn down: the body and the levels below it leave the page.
    size_t before = m_page->componentManager()->componentCount();
    eval("els.body.destroy()");
    EXPECT_EQ(m_page->componentManager()->componentCount(), before - limit);
}

TEST_F(NativeTreeLimitsTest, TheEngineRefusesATreeDeeperThanTheLimit)
{
    constexpr size_t limit = base::limits::maxTreeDepth;
    load(treeLimitsDeepPage);
    // Past the framework: the page's own hook calls make a chain of 600 levels under the body, one
    // child after the other, and a detached one from the bottom up (each view taking the chain
    // made so far as its child).
    eval(
        "var parent = els.body.ref;"
        "for (var i = 1; i < 600; i++) {"
        "    bridge.create('r' + i, 'view', {}); bridge.set('r' + i, { parent: parent }); parent = 'r' + i; }"
        "for (var i = 1; i < 600; i++) bridge.create('u' + i, 'view', {});"
        "for (var i = 598; i >= 1; i--) bridge.set('u' + (i + 1), { parent: 'u' + i });");
    frame();
    auto manager = m_page->componentManager();
    auto ref = [&](const std::string& name) {
        return std::dynamic_pointer_cast<QNTComponent>(manager->_componentForRef(name));
    };
    // r512 stays out (r513 and below hang from it), and so does u88 with the 512 levels below it.
    EXPECT_EQ(treeLimitsLevelsBelow(body()), limit);
    EXPECT_FALSE(ref("r512")->supercomponent());
    EXPECT_EQ(ref("r513")->supercomponent(), ref("r512"));
    EXPECT_FALSE(ref("u88")->supercomponent());
    EXPECT_EQ(treeLimitsLevelsBelow(ref("u88")), limit);
    EXPECT_EQ(treeLimitsLevelsBelow(ref("u1")), 87u);
    ASSERT_EQ(m_delegate->exceptions.size(), 2u);
    for (const auto& exception : m_delegate->exceptions) {
        EXPECT_TRUE(exception.starts_with("HierarchyRequestError: ")) << exception;
        EXPECT_NE(exception.find("512"), std::string::npos) << exception;
    }
}

// A page of 30,000 siblings loads in order, each view placed once (the time is printed: the
// figure of the report, not a bound).
TEST_F(NativeTreeLimitsTest, ThirtyThousandSiblingsLoadInOrder)
{
    constexpr int count = 30000;
    auto started = std::chrono::steady_clock::now();
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        var list = document.createElement('view', { id: 'list' });
        body.appendChild(list);
        for (var i = 0; i < 30000; i++)
            list.appendChild(document.createElement('view',
                { n: i, style: 'height: 2px; flex-shrink: 0; background-color: #0000ff' }));
        document.contentLoaded();
    });)");
    frame();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("30000 siblings: loaded and laid out in %.2f s\n", seconds);
    auto list = component("list");
    ASSERT_TRUE(list);
    const auto& children = list->subcomponents();
    ASSERT_EQ(children.size(), static_cast<size_t>(count));
    const auto& subviews = list->view()->subviews();
    ASSERT_EQ(subviews.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(children[i]->storedAttribute("n"), base::Value(i));
        ASSERT_EQ(subviews[i], children[i]->view()) << i;
        ASSERT_EQ(children[i]->calculatedFrame().origin.y, 2.0 * i) << i;
        ASSERT_EQ(children[i]->view()->frame().origin.y, 2.0 * i) << i;
    }
}

// Parameters nested far deeper than the conversion goes: each call is answered, the page goes on.
TEST_F(NativeTreeLimitsTest, DeeplyNestedParametersAreAnsweredOnce)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        window.e = document.createElement('echo', { id: 'e' });
        body.appendChild(e);
        window.deep = function (n) { var o = {}; for (var i = 0; i < n; i++) o = { o: o }; return o; };
        window.deepList = function (n) { var o = []; for (var i = 0; i < n; i++) o = [o]; return o; };
        window.answers = [];
        document.contentLoaded();
    });)");
    eval("e.call('echo', deep(5000), function (ret, err) { answers.push(['object', ret, err]); });"
         "e.call('echo', deepList(5000), function (ret, err) { answers.push(['list', ret, err]); });"
         "e.call('nosuch', deep(5000), function (ret, err) { answers.push(['nosuch', ret, err]); });"
         "bridge.call('gone', 'echo', deep(5000), function (ret, err) { answers.push(['gone', ret, err]); });"
         "e.setAttribute('deep', deep(5000)); bridge.set(e.ref, deep(5000));"
         "bridge.create('d1', 'view', deep(5000)); e.call('echo', 'ret', function (ret) { "
         "answers.push(['after', ret]); });");
    frame();
    EXPECT_EQ(eval("answers.length"), 5);
    EXPECT_EQ(eval("answers.map(function (a) { return a[0]; }).join()"), "object,list,nosuch,gone,after");
    // Answered with a parameter error, the method not run on what the conversion left.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(eval("JSON.stringify(answers[" + std::to_string(i) + "][2])"),
            R"({"code":-1,"msg":"param error"})");
    EXPECT_EQ(eval("JSON.stringify(answers[4][1])"), R"({"ok":1})");
    EXPECT_FALSE(m_delegate->exceptions.empty());
    for (const auto& exception : m_delegate->exceptions)
        EXPECT_NE(exception.find("nested too deeply"), std::string::npos) << exception;
    EXPECT_TRUE(m_page->componentManager()->_componentForRef("d1"));
}

// CSS lengths beyond any screen read back as finite lengths within the engine's range; what is no
// number (NaN, an overflow to infinity) is no length.
TEST_F(NativeTreeLimitsTest, CSSLengthsReadBackFiniteAndBounded)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        window.box = function (id, width) {
            var view = document.createElement('view', { id: id, style: { width: width, height: '1px', 'flex-shrink': 0 } });
            body.appendChild(view);
        };
        box('nan', NaN); box('infinity', Infinity); box('minusInfinity', -Infinity); box('minusOne', '-1px');
        box('zero', 0); box('big', 1e39); box('bigText', '1e39px'); box('huge', 1e300); box('text19', '1e19');
        box('overflow', '1e400px'); box('percent', '1e39%');
        document.contentLoaded();
    });)");
    frame();
    struct TreeLimitsLength {
        const char* id;
        double width;
    };
    constexpr double max = base::limits::maxLength;
    for (const TreeLimitsLength& length : {
             TreeLimitsLength { "nan", 375 },
             TreeLimitsLength { "infinity", 375 },
             TreeLimitsLength { "minusInfinity", 375 },
             TreeLimitsLength { "minusOne", 375 }, // a negative width is none
             TreeLimitsLength { "zero", 0 },
             TreeLimitsLength { "big", max },
             TreeLimitsLength { "bigText", max },
             TreeLimitsLength { "huge", max },
             TreeLimitsLength { "text19", max },
             TreeLimitsLength { "overflow", 375 },
             TreeLimitsLength { "percent", 375 * max / 100 },
         }) {
        SCOPED_TRACE(length.id);
        auto component = this->component(length.id);
        ASSERT_TRUE(component);
        const ui::Rect& frame = component->calculatedFrame();
        EXPECT_TRUE(std::isfinite(frame.size.width) && std::isfinite(frame.origin.y));
        EXPECT_EQ(frame.size.width, length.width);
        EXPECT_EQ(eval("bridge.get('" + component->ref() + "', 'offsetWidth')"), length.width);
    }
}
