#include "native/components/basic/QNTRichTextComponent.h"
#include "native/components/basic/QNTRichTextView.h"
#include "native/core/QNTPageView.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"

#include <cairo.h>

#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// A rich-text component "r" (300 points wide) at the top of a page shown in a window; the script
// records its "interact" events.
class RichTextTest : public xqtest::ComponentPageTest {
protected:
    ~RichTextTest() override
    {
        m_page.reset();
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
    }
    void loadRichText(const std::string& attributes)
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody("els.r = watch(document.createElement('rich-text', { id: 'r', style: 'width: 300px; "
                 "background-color: #ffffff'"
                + attributes + " }), ['interact']);\nbody.appendChild(els.r);",
            "width: 375px; height: 600px; background-color: #ffffff");
        settle();
    }
    // Frames and turns of the loop until the conversion has run and the layout followed it.
    void settle()
    {
        if (auto rich = m_page ? richText() : nullptr) {
            EXPECT_TRUE(xqtest::waitFor([&] { return !rich->isConverting(); }));
        }
        for (int i = 0; i < 4; ++i) {
            frame();
            ui::TouchScript(m_window).wait(0.02);
        }
    }
    void setNodes(const std::string& html)
    {
        eval("els.r.setAttribute('nodes', " + base::toJSON(base::Value(html)) + ")");
        settle();
    }
    std::shared_ptr<QNTRichTextComponent> richText()
    {
        return std::dynamic_pointer_cast<QNTRichTextComponent>(component("r"));
    }
    // The first point of the component's view (window coordinates) over a link, scanning rows.
    std::optional<ui::Point> linkPoint()
    {
        auto view = richText()->textView();
        for (double y = 1; y < view->bounds().size.height; y += 2) {
            for (double x = 1; x < view->bounds().size.width; x += 2) {
                if (view->linkAtPoint({ x, y }))
                    return ui::TouchScript::pointIn(*view, { x + 3, y + 2 });
            }
        }
        return std::nullopt;
    }
    // Pixels of the rendered window within `tolerance` of a colour.
    int pixelsNear(const ui::Image& image, const std::string& colour, int tolerance = 40)
    {
        int found = 0;
        for (double y = 0; y < 300; y += 1) {
            for (double x = 0; x < 300; x += 1)
                found += xqtest::colourNear(xqtest::colourAt(image, x, y), colour, tolerance) ? 1 : 0;
        }
        return found;
    }

    std::shared_ptr<ui::Window> m_window;
};

// A PNG of one colour.
std::vector<uint8_t> pngOf(int width, int height, double r, double g, double b)
{
    auto image = ui::Image::create(width, height);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return image->pngData();
}

std::string base64Of(const std::vector<uint8_t>& bytes)
{
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

const char* richTextSample
    = "<h2>Title</h2><p>Plain <b>bold <i>bold italic</i></b> and "
      "<span style=\"color: #00c000\">green <font color=\"#0000ff\">blue</font></span></p>"
      "<ul><li>first</li><li>second<ol><li>one</li><li>two</li></ol></li></ul>"
      "<p style=\"font-size: 24px\">big <a href=\"https://example.com/a?b=1\">the link</a></p>";

TEST_F(RichTextTest, NestedStylesListsAndLinksAreLaidOutAndDrawn)
{
    loadRichText(", 'link-text-color': 'red', nodes: " + base::toJSON(base::Value(richTextSample)));
    const auto& content = richText()->textView()->content();
    EXPECT_EQ(content.text,
        "Title\nPlain bold bold italic and green blue\n\u2022 first\n\u2022 second\n    1. one\n    2. "
        "two\nbig the link");
    auto runAt = [&](const std::string& word) {
        size_t at = content.text.find(word);
        for (auto it = content.runs.rbegin(); it != content.runs.rend(); ++it) {
            if (it->start <= at && at < it->end)
                return *it;
        }
        return ui::TextAttributeRun {};
    };
    EXPECT_TRUE(runAt("Title").bold);
    EXPECT_DOUBLE_EQ(*runAt("Title").pointSize, 24);
    EXPECT_TRUE(runAt("bold italic").bold);
    EXPECT_TRUE(runAt("bold italic").italic);
    EXPECT_FALSE(runAt("bold ").italic);
    EXPECT_FALSE(runAt("Plain").bold);
    EXPECT_DOUBLE_EQ(*runAt("Plain").pointSize, 16);
    EXPECT_EQ(runAt("green").color, ui::Color(0, 192 / 255.0, 0));
    EXPECT_EQ(runAt("blue").color, ui::Color(0, 0, 1));
    EXPECT_DOUBLE_EQ(*runAt("the link").pointSize, 24);
    EXPECT_TRUE(runAt("the link").underline);
    ASSERT_EQ(content.links.size(), 1u);
    EXPECT_EQ(content.text.substr(content.links[0].start, content.links[0].end - content.links[0].start),
        "the link");

    // The component takes the text's height; the drawing shows each colour.
    double height = richText()->calculatedFrame().size.height;
    EXPECT_GT(height, 7 * 16);
    EXPECT_LT(height, 300);
    auto image = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(image);
    EXPECT_GT(pixelsNear(*image, "#ff0000"), 20) << "the link, in the link colour";
    EXPECT_GT(pixelsNear(*image, "#00c000"), 20);
    EXPECT_GT(pixelsNear(*image, "#0000ff"), 20);
    EXPECT_GT(pixelsNear(*image, "#000000", 60), 100);
}

TEST_F(RichTextTest, ATappedLinkReportsItsAbsoluteAddressWhileSelectable)
{
    loadRichText(", nodes: '<p>Go <a href=\"next.html?x=1\">relative</a></p>'");
    auto point = linkPoint();
    ASSERT_TRUE(point);
    // "user-select" off: links do not react.
    ui::TouchScript(m_window).tap(*point).wait(0.5);
    EXPECT_EQ(events(), "[]");

    eval("els.r.setAttribute('user-select', 'true')");
    ui::TouchScript(m_window).tap(*point).wait(0.5);
    auto recorded = base::Value::parse(events());
    ASSERT_EQ(recorded.size(), 1u) << events();
    EXPECT_EQ(recorded[0][1], "interact");
    std::string url = recorded[0][2]["url"].get<std::string>();
    std::string pageURL = m_page->url().value_or("");
    ASSERT_FALSE(pageURL.empty());
    EXPECT_EQ(url, pageURL.substr(0, pageURL.rfind('/') + 1) + "next.html?x=1");

    // A tap beside the link reports nothing; an absolute address is reported as it is.
    clearEvents();
    ui::TouchScript(m_window).tap(ui::TouchScript::pointIn(*richText()->textView(), { 290, 5 })).wait(0.5);
    EXPECT_EQ(events(), "[]");
    setNodes("<a href=\"https://example.com/a?b=1\">absolute</a>");
    point = linkPoint();
    ASSERT_TRUE(point);
    ui::TouchScript(m_window).tap(*point).wait(0.5);
    EXPECT_EQ(events(), "[[\"r\",\"interact\",{\"url\":\"https://example.com/a?b=1\"}]]");
}

TEST_F(RichTextTest, PageHTMLRunsNoScriptAndFetchesNothing)
{
    xqtest::HttpTestServer server;
    server.serve("/x.png", xqtest::HttpTestServer::Response::text(200, "x", "image/png"));
    server.serve("/s.css", xqtest::HttpTestServer::Response::text(200, "p{color:red}", "text/css"));
    server.serve("/s.js", xqtest::HttpTestServer::Response::text(200, "window.ran = 2", "text/javascript"));
    loadRichText("");
    eval("window.ran = 0");
    setNodes("<link rel=\"stylesheet\" href=\"" + server.url("/s.css") + "\"><script>window.ran = 1</script>"
        + "<script src=\"" + server.url("/s.js")
        + "\"></script><p onclick=\"window.ran = 3\">safe <img src=\"" + server.url("/x.png")
        + "\" onerror=\"window.ran = 4\"> text</p><iframe src=\"" + server.url("/frame.html")
        + "\"></iframe><style>p{color:red}</style>");
    // The image is loaded (and fails: its bytes are no picture); nothing else is.
    ASSERT_TRUE(xqtest::waitFor([&] { return !server.requests().empty(); }));
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_EQ(richText()->textView()->content().text, "safe \uFFFC text");
    EXPECT_EQ(eval("window.ran").get<int>(), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/x.png");
    EXPECT_FALSE(richText()->textView()->image(0));
}

TEST_F(RichTextTest, NodesWaitForASizeAndTheHeightFollowsTheText)
{
    loadRichText(", nodes: '<p>one</p>'");
    double one = richText()->calculatedFrame().size.height;
    EXPECT_GT(one, 10) << "converted after the first layout";
    EXPECT_EQ(richText()->textView()->content().text, "one");
    // Set again: converted at once (after the call returns) and the height grows.
    eval("els.r.setAttribute('nodes', '<p>one</p><p>two</p><p>three</p>')");
    EXPECT_EQ(richText()->textView()->content().text, "one") << "not inside the call";
    settle();
    EXPECT_EQ(richText()->textView()->content().text, "one\ntwo\nthree");
    EXPECT_GT(richText()->calculatedFrame().size.height, 2.5 * one);
    // Requests in a row: the last wins.
    eval("els.r.setAttribute('nodes', '<b>a</b>'); els.r.setAttribute('nodes', '<i>b</i>')");
    settle();
    EXPECT_EQ(richText()->textView()->content().text, "b");
    // A complete document is read as it is; broken HTML as far as it goes.
    setNodes("<html><head><title>t</title></head><body><p>doc</p></body></html>");
    EXPECT_EQ(richText()->textView()->content().text, "doc");
    setNodes("<p>open <b>bold <i>deep");
    EXPECT_EQ(richText()->textView()->content().text, "open bold deep");
    // The empty text clears the view and shrinks the component.
    setNodes("");
    EXPECT_EQ(richText()->textView()->content().text, "");
    EXPECT_EQ(richText()->calculatedFrame().size.height, 0);
}

// Images of the text load as an image component's "src" does: a widget file, a data URL, a remote
// picture (the loopback server); a file outside the page's areas loads nothing. Each takes its
// size (the page's width and height when written) and no more than the content width; the
// component's height follows.
TEST_F(RichTextTest, ImagesLoadAsPageImagesDoAndStayInsideTheWidth)
{
    xqtest::HttpTestServer server;
    auto wide = pngOf(600, 100, 0, 0.75, 0);
    xqtest::HttpTestServer::Response picture;
    picture.headers.set("Content-Type", "image/png");
    picture.body = wide;
    server.serve("/wide.png", picture);
    makePage();
    base::FileUtils::writeAtomically(widgetFile("red.png"), pngOf(40, 20, 1, 0, 0));
    std::string outside = m_directory.file("outside.png");
    base::FileUtils::writeAtomically(outside, pngOf(40, 20, 1, 0, 1));
    m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
    m_window->makeKeyAndVisible();
    m_window->addSubview(m_page->pageView());
    loadBody("els.r = document.createElement('rich-text', { id: 'r', style: 'width: 300px' });"
             "body.appendChild(els.r);",
        "width: 375px; height: 600px; background-color: #ffffff");
    settle();
    double empty = richText()->calculatedFrame().size.height;
    setNodes("<p>a <img src=\"red.png\"> b <img src=\"red.png\" width=\"80\"></p>"
             "<p><img src=\"data:image/png;base64,"
        + base64Of(pngOf(10, 10, 0, 0, 1)) + "\" style=\"height: 30px\"></p><p><img src=\""
        + server.url("/wide.png") + "\"></p><p>c <img src=\"file://" + outside + "\"> d</p>");
    auto view = richText()->textView();
    ASSERT_EQ(view->content().images.size(), 5u);
    ASSERT_TRUE(xqtest::waitFor([&] {
        settle();
        return view->image(3) != nullptr;
    }));
    settle();
    struct Expected {
        double width;
        double height;
    };
    const Expected sizes[] = { { 40, 20 }, { 80, 40 }, { 30, 30 }, { 300, 50 }, { 0, 0 } };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ui::Rect frame = view->imageRect(i);
        EXPECT_EQ(frame.size, (ui::Size { sizes[i].width, sizes[i].height }));
        if (i < 4) {
            EXPECT_TRUE(frame.x() >= 0 && frame.maxX() <= 300.5 && frame.y() >= 0)
                << frame.x() << "," << frame.y();
        }
    }
    EXPECT_FALSE(view->image(4)) << "outside the page's areas";
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_GT(richText()->calculatedFrame().size.height, empty + 20 + 40 + 30 + 50);

    // Drawn where they stand.
    auto shown = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(shown);
    auto colourIn = [&](size_t i) {
        ui::Rect frame = view->imageRect(i);
        ui::Point centre = view->convertPointToView(frame.center(), m_window.get());
        return xqtest::colourAt(*shown, centre.x, centre.y);
    };
    EXPECT_EQ(colourIn(0), "#ff0000");
    EXPECT_EQ(colourIn(2), "#0000ff");
    EXPECT_TRUE(xqtest::colourNear(colourIn(3), "#00bf00", 3)) << colourIn(3);

    // The content width holds for a fragment; a complete document is taken as it is written.
    setNodes("<img src=\"red.png\" width=\"500\">");
    ASSERT_TRUE(xqtest::waitFor([&] {
        settle();
        return view->image(0) != nullptr;
    }));
    EXPECT_EQ(view->imageRect(0).size, (ui::Size { 300, 150 }));
    setNodes("<html><body><img src=\"red.png\" width=\"500\"></body></html>");
    ASSERT_TRUE(xqtest::waitFor([&] {
        settle();
        return view->image(0) != nullptr;
    }));
    EXPECT_EQ(view->imageRect(0).size, (ui::Size { 500, 250 }));
    // A new text drops the old images.
    setNodes("<p>plain</p>");
    EXPECT_TRUE(view->content().images.empty());
    EXPECT_FALSE(view->image(0));
}

// "user-select" on: a long press selects the word under the finger, moving on extends the
// selection, the edit menu's "Copy" puts the text on the clipboard; a tap ends a selection.
TEST_F(RichTextTest, ALongPressSelectsTextAndCopyPutsItOnTheClipboard)
{
    device::SimulatedDevice::shared().clipboard().setUsesSystemClipboard(false);
    device::SimulatedDevice::shared().clipboard().reset();
    loadRichText(", nodes: '<p>Hello world again and more</p>'");
    auto view = richText()->textView();
    ui::Point world = ui::TouchScript::pointIn(*view, { 60, 10 });
    // Not selectable: nothing happens.
    ui::TouchScript(m_window).longPress(world, 0.8).wait(0.2);
    EXPECT_FALSE(view->selection());
    EXPECT_FALSE(view->editMenu());

    eval("els.r.setAttribute('user-select', 'true')");
    ui::TouchScript(m_window).longPress(world, 0.8).wait(0.2);
    EXPECT_EQ(view->selectedText(), "world");
    auto menu = view->editMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titles(), (std::vector<std::string> { "Copy", "Select All" }));
    // The selection shows behind the text.
    auto shown = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(shown);
    EXPECT_NE(xqtest::colourAt(*shown, world.x, world.y - 6), "#ffffff");

    ui::Rect copy = menu->convertRectToView(menu->itemRect(0), m_window.get());
    ui::TouchScript(m_window).tap(copy.center()).wait(0.2);
    EXPECT_EQ(device::SimulatedDevice::shared().clipboard().text(), "world");
    EXPECT_FALSE(view->selection());
    EXPECT_FALSE(view->editMenu());

    // Held and moved on: the selection grows word by word from the first.
    ui::TouchScript(m_window)
        .down(world)
        .wait(0.7)
        .moveTo(ui::TouchScript::pointIn(*view, { 120, 10 }), 0.3, 5)
        .up()
        .wait(0.2);
    EXPECT_EQ(view->selectedText(), "world again");
    // "Select All", then a tap ends the selection without a link's event.
    menu = view->editMenu();
    ASSERT_TRUE(menu);
    ui::Rect all = menu->convertRectToView(menu->itemRect(1), m_window.get());
    ui::TouchScript(m_window).tap(all.center()).wait(0.2);
    EXPECT_EQ(view->selectedText(), "Hello world again and more");
    ui::TouchScript(m_window).tap(ui::TouchScript::pointIn(*view, { 20, 10 })).wait(0.5);
    EXPECT_FALSE(view->selection());
    // Switching selection off ends one.
    view->select(0, 5);
    eval("els.r.setAttribute('user-select', 'false')");
    EXPECT_FALSE(view->selection());
    EXPECT_EQ(events(), "[]");
    device::SimulatedDevice::shared().clipboard().reset();
    device::SimulatedDevice::shared().clipboard().setUsesSystemClipboard(true);
}

// Many images and many links: the page builds the text in its own script; the conversion finds
// every image's run and a new link colour reaches every link, in time that grows with the text.
TEST_F(RichTextTest, ManyImagesAndLinksConvertAndRecolourInLinearTime)
{
    constexpr int count = 20000;
    loadRichText("");
    auto started = std::chrono::steady_clock::now();
    eval("var parts = []; for (var i = 0; i < " + std::to_string(count)
        + "; ++i) parts.push('<img src=\"none' + i + '.png\" width=\"4\" height=\"4\">'"
          " + '<a href=\"#' + i + '\">l' + i + '</a>');\n"
          "els.r.setAttribute('nodes', parts.join(''));");
    settle();
    double converted = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto& content = richText()->textView()->content();
    ASSERT_EQ(content.images.size(), size_t(count));
    ASSERT_EQ(content.links.size(), size_t(count));
    for (const auto& image : content.images) {
        ASSERT_LT(image.run, content.runs.size());
        EXPECT_EQ(content.runs[image.run].start, image.offset);
        ASSERT_TRUE(content.runs[image.run].shape);
    }
    EXPECT_EQ(content.images.back().src, "none" + std::to_string(count - 1) + ".png");

    started = std::chrono::steady_clock::now();
    eval("els.r.setAttribute('link-text-color', '#00ff00')");
    double recoloured = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    size_t green = 0;
    for (const auto& run : content.runs) {
        const QNTRichTextLink* link = content.linkAt(run.start);
        EXPECT_EQ(link != nullptr, run.color == ui::Color(0, 1, 0)) << run.start;
        green += link ? 1 : 0;
    }
    EXPECT_EQ(green, size_t(count));
    EXPECT_EQ(content.linkAt(content.links.back().start)->url, "#" + std::to_string(count - 1));
    RecordProperty("convertSeconds", std::to_string(converted));
    RecordProperty("recolourSeconds", std::to_string(recoloured));
    std::printf("%d images and links: converted and laid out in %.3f s, recoloured in %.3f s\n", count,
        converted, recoloured);
}

} // namespace

namespace {

// Text nested deeper than the converter walks, and deeper than the HTML parser's own depth, is
// still shown, with what follows it; the nesting costs no stack.
TEST_F(RichTextTest, DeeplyNestedTextAndWhatFollowsItAreShown)
{
    for (int depth : { 150, 250, 300, 5000 }) {
        SCOPED_TRACE(depth);
        loadRichText("");
        eval("var open = '', close = ''; for (var i = 0; i < " + std::to_string(depth)
            + "; ++i) { open += '<span>'; close += '</span>'; }\n"
              "els.r.setAttribute('nodes', '<b>before</b>' + open + 'deep' + close + '<i>after</i>'); 0");
        settle();
        const auto& text = richText()->textView()->content().text;
        EXPECT_NE(text.find("before"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("deep"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("after"), std::string::npos) << text.substr(0, 200);
    }
}

} // namespace

namespace {

// The run over the first byte of a word of the shown text (the last of overlapping ones).
ui::TextAttributeRun richTextRunAt(const QNTRichTextContent& content, const std::string& word)
{
    size_t at = content.text.find(word);
    for (auto it = content.runs.rbegin(); it != content.runs.rend(); ++it) {
        if (at != std::string::npos && it->start <= at && at < it->end)
            return *it;
    }
    return ui::TextAttributeRun {};
}

// The colour behind a word: of the last background that holds it (block or inline), or none.
std::optional<std::pair<ui::Color, bool>> richTextBackgroundAt(
    const QNTRichTextContent& content, const std::string& word)
{
    size_t at = content.text.find(word);
    std::optional<std::pair<ui::Color, bool>> found;
    for (const auto& background : content.backgrounds) {
        if (at != std::string::npos && background.start <= at && at < background.end)
            found = std::make_pair(background.color, background.block);
    }
    return found;
}

// The document's own style element styles the text: type, class and id rules below the "style"
// attribute, colours, sizes, weights, alignment, backgrounds and "display: none"; its comments
// and at-rules are passed over (the servers an @import and a font face name are never asked,
// nor a background's image), and a rule after them still holds. The rendered page shows the backgrounds and
// the alignment.
TEST_F(RichTextTest, StyleElementsStyleTheTextThroughTheEngineCascade)
{
    xqtest::HttpTestServer server;
    loadRichText("");
    setNodes("<style>/* the page's rules */ @import url(\"" + server.url("/s.css")
        + "\"); @media print { .warn { color: #00ff00 } }\n"
          "@font-face { font-family: far; src: url('"
        + server.url("/f.ttf")
        + "') }\n"
          ".warn { color: #ff0000 } #big { font-size: 24px } EM { color: #0000ff; font-style: normal }\n"
          "P { font-weight: bold } .shaded { background-color: #ffff00 } .centre { text-align: center }\n"
          ".hidden { display: none } b { color: #804000 } .c { color: #008000 } #i { color: #800080 }\n"
          "</style>"
          "<p>plain <span class=\"warn\">warned</span> <em>emph</em></p>"
          "<p id=\"big\">large</p>"
          "<p class=\"centre\">middle</p>"
          "<div class=\"shaded\">shaded block</div>"
          "<div>word <span style=\"background: #00ffff url('"
        + server.url("/bg.png")
        + "')\">marked</span> after</div>"
          "<p class=\"hidden\">gone</p>"
          "<div style=\"text-align: right\">right side <span style=\"text-align: center\">inline</span></div>"
          "<div><b>type</b> <b class=\"c\">class</b> <b class=\"c\" id=\"i\">ident</b> "
          "<b class=\"c\" id=\"i\" style=\"color: #00a0a0\">inline</b></div>");
    const auto& content = richText()->textView()->content();
    EXPECT_EQ(content.text,
        "plain warned emph\nlarge\nmiddle\nshaded block\nword marked after\nright side inline\ntype class "
        "ident "
        "inline");
    EXPECT_EQ(richTextRunAt(content, "warned").color, ui::Color(1, 0, 0)) << "the rule after the at-rules";
    EXPECT_EQ(richTextRunAt(content, "emph").color, ui::Color(0, 0, 1)) << "a type rule written in capitals";
    EXPECT_FALSE(richTextRunAt(content, "emph").italic);
    EXPECT_TRUE(richTextRunAt(content, "plain").bold);
    EXPECT_DOUBLE_EQ(*richTextRunAt(content, "large").pointSize, 24);
    EXPECT_DOUBLE_EQ(*richTextRunAt(content, "middle").pointSize, 16);
    // Type below class below id below the element's own "style".
    EXPECT_EQ(richTextRunAt(content, "type").color, ui::Color(128 / 255.0, 64 / 255.0, 0));
    EXPECT_EQ(richTextRunAt(content, "class").color, ui::Color(0, 128 / 255.0, 0));
    EXPECT_EQ(richTextRunAt(content, "ident").color, ui::Color(128 / 255.0, 0, 128 / 255.0));
    EXPECT_EQ(richTextRunAt(content, "inline").color, std::nullopt) << "the span in the right block";
    EXPECT_EQ(content.runs.back().color, ui::Color(0, 160 / 255.0, 160 / 255.0));

    // Backgrounds: a block's across its lines, an inline element's behind its words only.
    auto shaded = richTextBackgroundAt(content, "shaded");
    ASSERT_TRUE(shaded);
    EXPECT_EQ(shaded->first, ui::Color(1, 1, 0));
    EXPECT_TRUE(shaded->second);
    auto marked = richTextBackgroundAt(content, "marked");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->first, ui::Color(0, 1, 1));
    EXPECT_FALSE(marked->second);
    EXPECT_FALSE(richTextBackgroundAt(content, "word"));
    EXPECT_FALSE(richTextBackgroundAt(content, "after"));

    // Alignment: a block's lines take it; an inline element's "text-align" changes nothing.
    auto view = richText()->textView();
    EXPECT_EQ(view->alignmentAt(content.text.find("middle")), ui::TextAlignment::center);
    EXPECT_EQ(view->alignmentAt(content.text.find("right side")), ui::TextAlignment::right);
    EXPECT_EQ(view->alignmentAt(content.text.find("inline")), ui::TextAlignment::right);
    EXPECT_EQ(view->alignmentAt(content.text.find("large")), ui::TextAlignment::natural);
    auto boxOf = [&](const std::string& word) {
        size_t at = content.text.find(word);
        auto boxes = view->boxesForRange(at, at + word.size());
        return boxes.empty() ? ui::Rect() : boxes.front().rect;
    };
    ui::Rect middle = boxOf("middle");
    EXPECT_NEAR(middle.x() + middle.width() / 2, 150, 2) << middle.x();
    EXPECT_NEAR(boxOf("right side inline").maxX(), 300, 2);
    EXPECT_LT(boxOf("plain").x(), 1);
    EXPECT_GT(middle.y(), boxOf("large").maxY() - 1) << "segments stack in text order";
    EXPECT_GT(boxOf("shaded").y(), middle.maxY() - 1);

    // Drawn: the yellow block spans the width; cyan stands behind "marked" only; a tap on the
    // centred word finds it.
    auto image = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->writePNG(m_directory.file("rich-text-styles.png")));
    std::printf("rendered: %s\n", m_directory.file("rich-text-styles.png").c_str());
    ui::Rect shadedBox = boxOf("shaded");
    ui::Point shadedRight
        = view->convertPointToView({ 295, shadedBox.y() + shadedBox.height() / 2 }, m_window.get());
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, shadedRight.x, shadedRight.y), "#ffff00", 10));
    ui::Rect markedBox = boxOf("marked");
    ui::Point markedEdge = view->convertPointToView({ markedBox.x() + 1, markedBox.y() + 2 }, m_window.get());
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, markedEdge.x, markedEdge.y), "#00ffff", 10));
    ui::Point wordEdge
        = view->convertPointToView({ boxOf("word").x() + 1, markedBox.y() + 2 }, m_window.get());
    EXPECT_EQ(xqtest::colourAt(*image, wordEdge.x, wordEdge.y), "#ffffff");
    EXPECT_GT(pixelsNear(*image, "#ff0000"), 20);
    auto offset = view->content().text.find("middle");
    EXPECT_EQ(view->boxesForRange(offset, offset + 1).size(), 1u);
    for (int i = 0; i < 5; ++i)
        settle();
    EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
}

// A complete document (one holding "</html>") gets no style block of the component's: its own
// head styles apply, the size of its body among them, and an image keeps the width its own rule
// allows. A fragment's own rules come after the component's block and win over it.
TEST_F(RichTextTest, ACompleteDocumentKeepsItsOwnHeadStyles)
{
    loadRichText("");
    base::FileUtils::writeAtomically(widgetFile("red.png"), pngOf(40, 20, 1, 0, 0));
    auto view = richText()->textView();
    setNodes(
        "<!DOCTYPE html><html><head><title>t</title><style>body { font-size: 20px; color: #00ff00 }\n"
        ".note { color: #ff0000; background-color: #0000ff } img { max-width: 100px }</style></head>"
        "<body><p>body text</p><p class=\"note\">note <small>small</small> "
        "<span style=\"font-size: 2rem\">rem</span></p><img src=\"red.png\" width=\"500\"></body></html>");
    const auto& content = view->content();
    EXPECT_EQ(content.text, "body text\nnote small rem\n\uFFFC");
    EXPECT_DOUBLE_EQ(*richTextRunAt(content, "body text").pointSize, 20);
    EXPECT_EQ(richTextRunAt(content, "body text").color, ui::Color(0, 1, 0));
    EXPECT_EQ(richTextRunAt(content, "note").color, ui::Color(1, 0, 0));
    EXPECT_NEAR(*richTextRunAt(content, "small").pointSize, 20 * 0.83, 0.01);
    EXPECT_DOUBLE_EQ(*richTextRunAt(content, "rem").pointSize, 32) << "a rem is the root's 16";
    ASSERT_TRUE(richTextBackgroundAt(content, "note"));
    EXPECT_EQ(richTextBackgroundAt(content, "note")->first, ui::Color(0, 0, 1));
    // The size the first image of the text takes once loaded.
    auto imageSize = [&] {
        EXPECT_TRUE(xqtest::waitFor([&] {
            settle();
            return view->image(0) != nullptr;
        }));
        return view->imageRect(0).size;
    };
    EXPECT_EQ(imageSize(), (ui::Size { 100, 50 }));

    // The same rules in a fragment: the body size is the fragment's own (after the component's
    // 16 px), and the image's width its own rule's, the narrower.
    setNodes("<style>body { font-size: 20px } img { max-width: 60px }</style><p>fragment</p>"
             "<img src=\"red.png\" width=\"500\">");
    EXPECT_DOUBLE_EQ(*richTextRunAt(view->content(), "fragment").pointSize, 20);
    EXPECT_EQ(imageSize(), (ui::Size { 60, 30 }));
    // The component's width is important: a wider rule of the fragment, or its own style, does
    // not lift it.
    setNodes("<style>img { max-width: 1000px }</style><img src=\"red.png\" width=\"500\" "
             "style=\"max-width: 800px\">");
    EXPECT_EQ(imageSize(), (ui::Size { 300, 150 }));
    // A type rule written in capitals reaches its elements.
    setNodes("<style>P { color: #ff0000 }</style><p>red</p>");
    EXPECT_EQ(richTextRunAt(view->content(), "red").color, ui::Color(1, 0, 0));

    auto image = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(image);
    EXPECT_GT(pixelsNear(*image, "#ff0000"), 20);
}

// Hostile style text stays bounded: a style element of a hundred thousand rules, a group of ten
// thousand selectors before a long block, braces and at-rules nested a hundred thousand deep, an
// unclosed comment, and a thousand elements each naming a thousand classes. Converted off the
// main thread (the page's timer keeps firing) in time that grows with the text, within the
// engine's budgets; the text is shown and the rules that fit apply.
TEST_F(RichTextTest, HostileStyleTextIsReadInBoundedTime)
{
    loadRichText("");
    eval("var rules = [];\n"
         "for (var i = 0; i < 100000; ++i) rules.push('.c' + i + ' { color: #00' + (i % 10) + '000; "
         "font-size: 18px }');\n"
         "var group = []; for (var i = 0; i < 10000; ++i) group.push('.g' + i);\n"
         "var block = []; for (var i = 0; i < 2000; ++i) block.push('color: #0000ff');\n"
         "var first = '.keep { color: #ff0000 } ' + group.join(',') + ' { ' + block.join('; ') + ' }';\n"
         "var nested = '', closing = '';\n"
         "for (var i = 0; i < 100000; ++i) { nested += '@media x { {'; closing += '}}'; }\n"
         "var classes = []; for (var i = 0; i < 1000; ++i) classes.push('c' + i, 'g' + i);\n"
         "var items = []; for (var i = 0; i < 1000; ++i) items.push('<p class=\"' + classes.join(' ') + "
         "'\">item ' + i + '</p>');\n"
         "window.hostile = '<style>' + first + '</style><style>' + rules.join('\\n') + "
         "'</style><style>' + nested + closing"
         " + '</style><style>/* unclosed .keep { color: #00ff00 }</style><p class=\"keep\">kept</p>' + "
         "items.join(''); 0");
    int64_t residentBefore = xqtest::residentBytes();
    auto started = std::chrono::steady_clock::now();
    // The page's own timer of 50 ms from the request on, its clock turned while the real loop
    // runs: the largest real gap between its ticks.
    eval("window.ticks = [];\n"
         "els.timer = document.createElement('$timer', { delay: 50, repeat: true });\n"
         "els.timer.addEventListener('run', function () { ticks.push(Date.now()); });\n"
         "els.timer.call('start');\n"
         "els.r.setAttribute('nodes', hostile); 0");
    for (int turn = 0; turn < 2000 && richText()->isConverting(); ++turn) {
        m_clock.advance(0.05);
        xqtest::runFor(0.01);
    }
    settle();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t grown = xqtest::residentBytes() - residentBefore;
    int ticks = eval("els.timer.call('stop'); ticks.length").get<int>();
    double gap = eval("(function () { var gap = 0; for (var i = 1; i < ticks.length; ++i)"
                      " gap = Math.max(gap, ticks[i] - ticks[i - 1]); return gap; })()")
                     .get<double>();
    const auto& content = richText()->textView()->content();
    EXPECT_EQ(content.text.substr(0, 12), "kept\nitem 0\n");
    EXPECT_NE(content.text.find("item 999"), std::string::npos);
    EXPECT_EQ(richTextRunAt(content, "kept").color, ui::Color(1, 0, 0));
    EXPECT_GT(ticks, 2);
    EXPECT_LT(gap, 1000) << "the page's timer was held up";
    EXPECT_LT(seconds, 10);
    EXPECT_LT(grown, int64_t(400) << 20);
    RecordProperty("convertSeconds", std::to_string(seconds));
    RecordProperty("largestTimerGapMilliseconds", std::to_string(gap));
    std::printf(
        "hostile style: converted in %.3f s, the page's timer's largest gap %.0f ms over %d ticks, resident "
        "grew by %lld MiB\n",
        seconds, gap, ticks, static_cast<long long>(grown >> 20));
}

} // namespace

namespace {

// One styled text reached by the page's calls in any order: its attributes at creation, set
// before or after it joins the body, before or after the content is loaded, the link colour
// before or after the text, a text replaced at once by another: every order shows the same
// text, runs, backgrounds, alignment and height as the first.
TEST_F(RichTextTest, AnyOrderOfThePagesCallsShowsTheSameStyledText)
{
    const std::string nodes = base::toJSON(base::Value(
        "<style>.c { text-align: center; background-color: #ffff00 } a { font-weight: bold }</style>"
        "<p class=\"c\">middle <a href=\"x.html\">link</a></p><p>plain</p>"));
    const std::string create = "els.r = document.createElement('rich-text', { id: 'r', style: 'width: 300px'";
    struct RichTextOrder {
        const char* name;
        std::string build; // before the content is loaded
        std::string after; // then, from the test
    };
    const RichTextOrder orders[] = {
        { "at creation",
            create + ", 'link-text-color': '#ff0000', nodes: " + nodes + " });\nbody.appendChild(els.r);",
            "" },
        { "set before it joins",
            create + " });\nels.r.setAttribute('nodes', " + nodes
                + ");\nels.r.setAttribute('link-text-color', '#ff0000');\nbody.appendChild(els.r);",
            "" },
        { "set after it joins",
            create + " });\nbody.appendChild(els.r);\nels.r.setAttribute('link-text-color', "
                + "'#ff0000');\nels.r.setAttribute('nodes', " + nodes + ");",
            "" },
        { "after the content is loaded", create + " });\nbody.appendChild(els.r);",
            "els.r.setAttribute('nodes', " + nodes + "); els.r.setAttribute('link-text-color', '#ff0000')" },
        { "link colour after the text is shown",
            create + ", nodes: " + nodes + " });\nbody.appendChild(els.r);",
            "els.r.setAttribute('link-text-color', '#ff0000')" },
        { "replaced at once before",
            create + ", 'link-text-color': '#ff0000', nodes: '<b>first</b>' });\n"
                + "body.appendChild(els.r);\nels.r.setAttribute('nodes', " + nodes + ");",
            "" },
        { "replaced at once after", create + ", 'link-text-color': '#ff0000' });\nbody.appendChild(els.r);",
            "els.r.setAttribute('nodes', '<i>first</i>'); els.r.setAttribute('nodes', " + nodes + ")" },
    };
    struct RichTextShown {
        std::string text;
        std::vector<std::optional<ui::Color>> colours;
        std::vector<bool> bold;
        size_t backgrounds = 0;
        ui::TextAlignment alignment = ui::TextAlignment::natural;
        double height = 0;
        bool operator==(const RichTextShown&) const = default;
    };
    std::optional<RichTextShown> first;
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody(order.build, "width: 375px; height: 600px; background-color: #ffffff");
        settle();
        if (!order.after.empty()) {
            eval(order.after + "; 0");
            settle();
        }
        auto view = richText()->textView();
        RichTextShown shown;
        shown.text = view->content().text;
        for (const auto& run : view->content().runs) {
            shown.colours.push_back(run.color);
            shown.bold.push_back(run.bold);
        }
        shown.backgrounds = view->content().backgrounds.size();
        shown.alignment = view->alignmentAt(0);
        shown.height = richText()->calculatedFrame().size.height;
        EXPECT_EQ(shown.text, "middle link\nplain");
        EXPECT_EQ(richTextRunAt(view->content(), "link").color, ui::Color(1, 0, 0));
        EXPECT_TRUE(richTextRunAt(view->content(), "link").bold);
        EXPECT_GT(shown.height, 30);
        if (!first)
            first = shown;
        else
            EXPECT_TRUE(shown == *first) << shown.text << " " << shown.height << " / " << first->height;
    }
}

} // namespace

namespace {

// Forty thousand paragraphs of alternating alignment: each keeps its own up to the engine's
// bound on layouts, and the text is laid out in time that grows with it (a layout holds a
// bounded number of runs), its last paragraph placed below the others.
TEST_F(RichTextTest, ManyAlignedParagraphsAreLaidOutInLinearTime)
{
    loadRichText("");
    auto started = std::chrono::steady_clock::now();
    eval("var ps = []; for (var i = 0; i < 20000; ++i)"
         " ps.push('<p style=\"text-align: center\">c' + i + '</p><p style=\"text-align: right\">r' + i + "
         "'</p>');"
         "els.r.setAttribute('nodes', ps.join('')); 0");
    settle();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto view = richText()->textView();
    const auto& text = view->content().text;
    auto boxOf = [&](const std::string& word) {
        size_t at = text.find(word + "\n");
        auto boxes = view->boxesForRange(at, at + word.size());
        return boxes.empty() ? ui::Rect() : boxes.front().rect;
    };
    ui::Rect centred = boxOf("c0"), right = boxOf("r0"), last = boxOf("c19999");
    EXPECT_NEAR(centred.x() + centred.width() / 2, 150, 2);
    EXPECT_NEAR(right.maxX(), 300, 2);
    EXPECT_GT(right.y(), centred.y());
    EXPECT_GT(last.width(), 0);
    EXPECT_GT(last.y(), 20000 * 2 * 15);
    EXPECT_LT(seconds, 10);
    RecordProperty("layoutSeconds", std::to_string(seconds));
    std::printf("40,000 aligned paragraphs: converted and laid out in %.3f s\n", seconds);
}

} // namespace
