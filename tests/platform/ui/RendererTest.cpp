/*
 * Builds small view trees, draws them with the renderer and checks the result pixel by pixel. The
 * earlier tests go through the fixture's helper, which renders at scale 2 and also writes a PNG,
 * then read single pixels by their position in points. The later ones work on the bitmaps the
 * renderer keeps between renders: they draw a tree, change it, draw it again and compare the whole
 * picture with one drawn after the kept bitmaps were discarded. The kept bitmaps, the drawing
 * statistics, the run loop's clock and the application are shared by the whole process, so the
 * order of discarding, rendering, resetting the counts and reading them is part of what each of
 * those tests checks.
 */
#include "platform/ui/Renderer.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// XQ_BINARY_DIR has to be a string literal given by the build, since it is joined to the next
// literal at compile time. The closing slash lets the tests append a bare file name.
const std::string outputDirectory = XQ_BINARY_DIR "/test-output/ui/";

// These opaque colours are mostly compared exactly, so the points tested against them lie clear of
// antialiased edges and blending.
constexpr PixelRGBA white { 255, 255, 255, 255 };
constexpr PixelRGBA red { 255, 0, 0, 255 };
constexpr PixelRGBA green { 0, 255, 0, 255 };
constexpr PixelRGBA blue { 0, 0, 255, 255 };

// Each channel is held to the tolerance on its own, alpha included. The default of 2 takes up
// rounding: half of 255 is 127.5, which may be stored as 127 or 128.
bool near(PixelRGBA a, PixelRGBA b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// Gives failure messages the actual channels, which a failed EXPECT_TRUE on near() would not show.
std::string describe(PixelRGBA p)
{
    return "rgba(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", "
        + std::to_string(p.a) + ")";
}

// The pixel under the point (x, y) of an image rendered at scale 2.
PixelRGBA at(const Image& image, double x, double y)
{
    // The cast cuts off the fraction, so at scale 2 the point 98.5 reads pixel 197, the one from
    // 98.5 to 99. A coordinate has to stay below the image's size in points: 100 in an image 100
    // points wide would ask for pixel 200 when the last is 199.
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

// A view that draws a text, as labels do.
class DrawnTextView : public View {
public:
    explicit DrawnTextView(const Rect& frame)
        : View(frame)
    {
    }
    TextLayout text;
    // The style is looked up at each draw, so a dynamic text colour can follow the view.
    void draw(cairo_t* cr, const Rect& rect) override { text.draw(cr, rect, effectiveInterfaceStyle()); }
};

class RendererTest : public testing::Test {
protected:
    // The sample screen test puts up windows on the shared application. Resetting it after each
    // test keeps them out of the next one.
    void TearDown() override { Application::shared().resetForTesting(); }

    // Renders at scale 2 and writes the PNG for a person to look at.
    std::shared_ptr<Image> render(View& view, const std::string& name)
    {
        // The tree is drawn once for the returned image and once more for the file, because
        // writePNG is given the view and not the image. Tests that count drawing work therefore
        // call Renderer::render themselves.
        auto image = Renderer::render(view, 2);
        EXPECT_TRUE(image);
        // EXPECT_TRUE records a failure but goes on, so a null image has to be kept away from the
        // file writing here.
        if (image) {
            EXPECT_TRUE(Renderer::writePNG(view, outputDirectory + name + ".png", 2))
                << "under " << outputDirectory;
        }
        return image;
    }

    // An opaque white ground makes uncovered places read as white instead of transparent, and
    // gives the blending tests a known colour to calculate from. The default size renders to 200
    // by 200 pixels.
    std::shared_ptr<View> whiteRoot(double width = 100, double height = 100)
    {
        auto root = View::create({ 0, 0, width, height });
        root->setBackgroundColor(Color::white());
        return root;
    }
};

} // namespace

// There is no white root here, so what the rounding cuts away shows as alpha 0. The top-left arc
// has its centre at (20, 20) and radius 20: the point (1, 1) is about 26.9 from it and falls
// outside, while (7, 7) is about 18.4 away and is filled.
TEST_F(RendererTest, RoundedCornersLeaveTheCornerTransparent)
{
    auto view = View::create({ 0, 0, 100, 100 });
    view->setBackgroundColor(Color(1, 0, 0));
    view->layer()->setCornerRadius(20);
    auto image = render(*view, "rounded-corners");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_EQ(image->pixelHeight(), 200);
    EXPECT_EQ(at(*image, 1, 1).a, 0) << "outside the radius";
    EXPECT_EQ(at(*image, 98.5, 98.5).a, 0);
    EXPECT_EQ(at(*image, 50, 50), red);
    EXPECT_EQ(at(*image, 0.5, 50), red) << "the straight edge is filled";
    EXPECT_EQ(at(*image, 7, 7), red) << "inside the arc";

    // The radius of 20 stays set and the mask picks the corners it applies to, so the bottom-right
    // pixel that was transparent above has to be red in this second render of the same view.
    view->layer()->setMaskedCorners(MinXMinYCorner);
    image = render(*view, "rounded-top-left");
    EXPECT_EQ(at(*image, 1, 1).a, 0);
    EXPECT_EQ(at(*image, 98.5, 98.5), red) << "only the top-left corner is rounded";
}

// The child spans (10, 10) to (70, 50), so its border of 4 takes x from 10 to 14 and from 66 to
// 70. The grandchild starts at the child's origin and reaches under the border: (12, 20) is in
// both and must be blue, while (20, 20) is past the border and shows green.
TEST_F(RendererTest, BorderIsDrawnInsideTheBoundsOverTheContent)
{
    auto root = whiteRoot();
    auto child = View::create({ 10, 10, 60, 40 });
    child->setBackgroundColor(Color(1, 0, 0));
    child->layer()->setBorderWidth(4);
    child->layer()->setBorderColor(Color(0, 0, 1));
    auto grandchild = View::create({ 0, 0, 30, 30 });
    grandchild->setBackgroundColor(Color(0, 1, 0));
    child->addSubview(grandchild);
    root->addSubview(child);
    auto image = render(*root, "border");
    EXPECT_EQ(at(*image, 8, 30), white) << "outside";
    EXPECT_EQ(at(*image, 11, 40), blue) << "border pixel";
    EXPECT_EQ(at(*image, 68.5, 30), blue);
    EXPECT_EQ(at(*image, 12, 20), blue) << "the border lies over the subviews";
    EXPECT_EQ(at(*image, 20, 20), green);
    EXPECT_EQ(at(*image, 50, 40), red) << "inside";
}

// The points tell the cases apart: (10, 10) is covered by the subview of the hidden view, (30, 30)
// by the hidden view alone and (75, 75) by the view with alpha 0.
TEST_F(RendererTest, HiddenAndTransparentViewsAreNotDrawn)
{
    auto root = whiteRoot();
    auto hidden = View::create({ 0, 0, 50, 50 });
    hidden->setBackgroundColor(Color(0, 1, 0));
    hidden->setHidden(true);
    auto inner = View::create({ 0, 0, 20, 20 });
    inner->setBackgroundColor(Color(1, 0, 0));
    hidden->addSubview(inner);
    auto invisible = View::create({ 50, 50, 50, 50 });
    invisible->setBackgroundColor(Color(0, 0, 1));
    invisible->setAlpha(0);
    root->addSubview(hidden);
    root->addSubview(invisible);
    auto image = render(*root, "hidden");
    EXPECT_EQ(at(*image, 10, 10), white) << "neither the hidden view nor its subview";
    EXPECT_EQ(at(*image, 30, 30), white);
    EXPECT_EQ(at(*image, 75, 75), white);
}

TEST_F(RendererTest, AlphaBlendsAndGroupsSubviews)
{
    auto root = whiteRoot();
    auto translucent = View::create({ 0, 0, 50, 50 });
    // Here the transparency is in the colour, whereas the group below is opaque throughout and
    // gets its transparency from the view's alpha.
    translucent->setBackgroundColor(Color(1, 0, 0, 0.5));
    auto group = View::create({ 50, 0, 50, 50 });
    group->setAlpha(0.5);
    auto back = View::create({ 0, 0, 50, 50 });
    back->setBackgroundColor(Color(0, 0, 1));
    auto front = View::create({ 0, 0, 25, 50 });
    front->setBackgroundColor(Color(1, 0, 0));
    group->addSubview(back);
    group->addSubview(front);
    root->addSubview(translucent);
    root->addSubview(group);
    auto image = render(*root, "alpha");
    PixelRGBA pink = at(*image, 25, 25);
    // Half red over white keeps red at 255 and leaves 127.5 of green and blue.
    EXPECT_TRUE(near(pink, { 255, 128, 128, 255 })) << describe(pink);
    // The group fades as one: no blue shows through its red subview.
    PixelRGBA fadedRed = at(*image, 60, 25);
    // Fading the subviews one at a time would turn white into about (128, 128, 255) under the
    // blue, and then into about (191, 64, 128) under the red, far beyond the tolerance.
    EXPECT_TRUE(near(fadedRed, { 255, 128, 128, 255 })) << describe(fadedRed);
    PixelRGBA fadedBlue = at(*image, 90, 25);
    EXPECT_TRUE(near(fadedBlue, { 128, 128, 255, 255 })) << describe(fadedBlue);
}

// The parent spans 10 to 50 and its child 10 to 90 on both axes, so (70, 70) is green only without
// a clip. The point (11, 11) lies inside the parent's frame but about 12.7 from the centre of its
// corner arc of radius 10. It is cut off when clipping and green otherwise, which shows that a
// corner radius alone does not clip subviews.
TEST_F(RendererTest, ClipsToBoundsOnlyWhenAsked)
{
    for (bool clips : { true, false }) {
        SCOPED_TRACE(clips);
        auto root = whiteRoot();
        auto parent = View::create({ 10, 10, 40, 40 });
        parent->setClipsToBounds(clips);
        parent->layer()->setCornerRadius(10);
        auto child = View::create({ 0, 0, 80, 80 });
        child->setBackgroundColor(Color(0, 1, 0));
        parent->addSubview(child);
        root->addSubview(parent);
        auto image = render(*root, clips ? "clipped" : "unclipped");
        EXPECT_EQ(at(*image, 30, 30), green);
        EXPECT_EQ(at(*image, 70, 70), clips ? white : green);
        EXPECT_EQ(at(*image, 11, 11), clips ? white : green) << "the clip is rounded";
    }
}

// Subviews wholly outside the clip are skipped, but only when nothing of theirs can reach into it:
// an overflowing subview, a shadow or contents sticking out still draw.
TEST_F(RendererTest, ViewsOutsideTheClipStillDrawWhatReachesIn)
{
    auto root = whiteRoot();
    auto list = View::create({ 0, 0, 100, 100 });
    list->setClipsToBounds(true);
    // The bounds origin is taken off the position of each subview, so content at y 1000 appears at
    // the top of the root and content at 1100 at its bottom.
    list->setBounds({ 0, 1000, 100, 100 }); // scrolled down to rows 1000 to 1100
    // The rows run from 0 to 2200. Rows 22 to 24, from 968 to 1100, are the ones that meet the
    // clip; the others lie wholly outside it.
    for (int i = 0; i < 50; ++i) {
        auto row = View::create({ 0, i * 44.0, 100, 44 });
        row->setBackgroundColor(Color(0, 0, 1));
        list->addSubview(row);
    }
    auto overflowing = View::create({ 0, 900, 20, 20 }); // above the clip
    // The parent's own frame ends at 920, but this child starts at 900 + 100 = 1000 and so fills
    // the first 20 points inside the clip. Skipping the parent by its frame alone would lose it.
    auto reaching = View::create({ 0, 100, 20, 20 }); // its child sits at (0, 1000)
    reaching->setBackgroundColor(Color(1, 0, 0));
    overflowing->addSubview(reaching);
    list->addSubview(overflowing);
    auto shadowed = View::create({ 40, 960, 20, 20 }); // its shadow falls 30 points down
    shadowed->setBackgroundColor(Color(1, 0, 0));
    shadowed->layer()->setShadowOpacity(1);
    // With no blur and full opacity the shadow is plain black with hard edges. It spans 990 to
    // 1010, so its lower half shows in the top 10 points of the picture and can be compared
    // exactly.
    shadowed->layer()->setShadowRadius(0);
    shadowed->layer()->setShadowOffset({ 0, 30 });
    // Along a path here (a shadow without one follows the whole of what the layer shows).
    shadowed->layer()->setShadowPath(Rect { 0, 0, 20, 20 });
    list->addSubview(shadowed);
    auto pictured = View::create({ 70, 1110, 20, 20 }); // below the clip, its contents 30 points up
    // At scale 1 the picture measures 40 by 80 points. Centred without scaling on (80, 1120), the
    // middle of its view, it spans 1080 to 1160, so its top 20 points reach into the clip.
    auto picture = Image::create(40, 80, 1);
    cairo_t* cr = cairo_create(picture->cairoSurface());
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    pictured->layer()->setContents(picture);
    pictured->layer()->setContentsGravity(ContentsGravity::Center);
    list->addSubview(pictured);
    auto inside = View::create({ 0, 1050, 20, 20 });
    inside->setBackgroundColor(Color(0, 1, 0));
    list->addSubview(inside);
    root->addSubview(list);
    auto image = render(*root, "clip-skip");
    struct Seen {
        Point point;
        PixelRGBA colour;
        const char* what;
    };
    // The points are in the root's coordinates, which means 1000 less than in the list: the view
    // at 1050 is looked for from 50 to 70. Later subviews lie over earlier ones, so the red, black
    // and green show on top of the blue rows.
    for (const Seen& seen : std::vector<Seen> {
             { { 10, 10 }, red, "a subview reaching out of its clipped-away row" },
             { { 50, 5 }, { 0, 0, 0, 255 }, "the shadow of a row above the clip" },
             { { 80, 95 }, green, "contents sticking up from a row below the clip" },
             { { 10, 60 }, green, "a row within the clip" },
             { { 90, 40 }, blue, "the rows within the clip" },
         })
        EXPECT_EQ(at(*image, seen.point.x, seen.point.y), seen.colour) << seen.what;
}

TEST_F(RendererTest, TransformsPlaceViews)
{
    auto root = whiteRoot();
    auto scaled = View::create({ 10, 10, 20, 20 }); // centre (20, 20)
    scaled->setBackgroundColor(Color(1, 0, 0));
    // The transform works about the centre, so the side of 20 becomes 40 around (20, 20). Scaling
    // about the origin of the frame would leave (1, 1) white.
    scaled->setTransform(AffineTransform::scale(2, 2));
    auto rotated = View::create({ 60, 60, 20, 20 }); // centre (70, 70)
    rotated->setBackgroundColor(Color(0, 0, 1));
    // Turned by 45 degrees, the square reaches half its diagonal, about 14.1, from its centre at
    // (70, 70). Its top corner therefore lies near y 55.9, just above the point tested at 56.5,
    // and the former corner area around (61, 61) is left empty.
    rotated->setTransform(AffineTransform::rotation(M_PI / 4));
    auto scrolled = View::create({ 0, 60, 40, 40 });
    // The content sits at x 20 inside bounds that start at 20, so it is drawn at the left edge of
    // the view, from x 0 to 10.
    scrolled->setBounds({ 20, 0, 40, 40 }); // shows its content 20 points to the left
    auto content = View::create({ 20, 0, 10, 10 });
    content->setBackgroundColor(Color(0, 1, 0));
    scrolled->addSubview(content);
    root->addSubview(scaled);
    root->addSubview(rotated);
    root->addSubview(scrolled);
    auto image = render(*root, "transforms");
    EXPECT_EQ(at(*image, 41, 20), white);
    EXPECT_EQ(at(*image, 1, 1), red) << "scaled about its centre to (0, 0, 40, 40)";
    EXPECT_EQ(at(*image, 38, 38), red);
    EXPECT_EQ(at(*image, 70, 56.5), blue) << "the rotated square's top corner reaches up";
    EXPECT_EQ(at(*image, 61, 61), white) << "its old corner is empty";
    EXPECT_EQ(at(*image, 5, 65), green) << "bounds origin offsets the content";
}

TEST_F(RendererTest, ContentsFollowTheirGravity)
{
    // One pixel per point makes the tile 10 points wide, much smaller than the holder of 40, so
    // each gravity puts it in a distinct place.
    auto tile = Image::create(10, 10, 1);
    cairo_t* cr = cairo_create(tile->cairoSurface());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);

    struct Case {
        ContentsGravity gravity;
        Point inside;
        Point outside;
    };
    // Each case names a point the tile must cover and one it must leave white. Centred, the tile
    // spans 15 to 25; at the bottom right, 30 to 40. Resize fills the whole holder, so its outside
    // point is at 45, beyond the holder but still on the root of 50.
    std::vector<Case> cases {
        { ContentsGravity::Center, { 20, 20 }, { 5, 5 } },
        { ContentsGravity::TopLeft, { 5, 5 }, { 20, 20 } },
        { ContentsGravity::BottomRight, { 35, 35 }, { 5, 5 } },
        { ContentsGravity::Top, { 20, 5 }, { 20, 35 } },
        { ContentsGravity::Resize, { 2, 38 }, { 45, 45 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(contentsGravityName(c.gravity)));
        auto root = whiteRoot(50, 50);
        auto holder = View::create({ 0, 0, 40, 40 });
        holder->layer()->setContents(tile);
        holder->layer()->setContentsGravity(c.gravity);
        root->addSubview(holder);
        auto image = render(*root, "gravity-" + std::string(contentsGravityName(c.gravity)));
        EXPECT_EQ(at(*image, c.inside.x, c.inside.y), blue);
        EXPECT_EQ(at(*image, c.outside.x, c.outside.y), white);
    }
    // Filling takes the larger of the ratios 40 / 10 and 20 / 10, giving 40 by 40, which centred
    // in a height of 20 starts at -10. Fitting takes the smaller ratio and gives 20 by 20, which
    // centred in a width of 40 starts at 10.
    Rect fill = Renderer::contentsRect({ 0, 0, 40, 20 }, { 10, 10 }, ContentsGravity::ResizeAspectFill);
    EXPECT_EQ(fill, Rect(0, -10, 40, 40));
    Rect fit = Renderer::contentsRect({ 0, 0, 40, 20 }, { 10, 10 }, ContentsGravity::ResizeAspect);
    EXPECT_EQ(fit, Rect(10, 0, 20, 20));
}

TEST_F(RendererTest, MaskLayerShapesTheView)
{
    auto root = whiteRoot();
    auto view = View::create({ 0, 0, 100, 100 });
    view->setBackgroundColor(Color(1, 0, 0));
    auto mask = Layer::create();
    // The mask's frame is in the coordinates of the layer it masks. A radius of half the side
    // makes it a circle of radius 25 around (50, 50), and (27, 27) is about 32.5 from that centre:
    // inside the mask's frame but outside its shape.
    mask->setFrame({ 25, 25, 50, 50 });
    // The mask contributes its coverage and not its colour: the middle of the view stays red under
    // a black mask.
    mask->setBackgroundColor(Color::black());
    mask->setCornerRadius(25);
    view->layer()->setMask(mask);
    root->addSubview(view);
    auto image = render(*root, "mask");
    EXPECT_EQ(at(*image, 50, 50), red);
    EXPECT_EQ(at(*image, 10, 10), white) << "outside the mask";
    EXPECT_EQ(at(*image, 27, 27), white) << "outside the mask's round corner";
}

TEST_F(RendererTest, GradientLayersPaintTheirColoursFromStartToEnd)
{
    auto root = whiteRoot();
    // A sublayer outside the view's bounds (the view does not clip), as the shadows beside a
    // page are: from red at its right end to blue at its left end.
    auto gradient = GradientLayer::create();
    // With the view at x 50, the layer spans 10 to 50 in the root, wholly to the left of the view
    // that holds it.
    gradient->setFrame({ -40, 0, 40, 100 });
    gradient->setColors({ Color(1, 0, 0), Color(0, 0, 1) });
    // Start and end are fractions of the layer's size, so x 1 is the right edge and x 0 the left.
    // The colours are given from start to end, which puts red on the right.
    gradient->setStartPoint({ 1, 0.5 });
    gradient->setEndPoint({ 0, 0.5 });
    auto view = View::create({ 50, 0, 50, 100 });
    view->layer()->insertSublayer(gradient, 0);
    root->addSubview(view);
    auto image = render(*root, "gradient");
    // The pixels next to the ends already hold a little of the other colour, around 1 part in 80,
    // hence the wider tolerance of 8.
    EXPECT_TRUE(near(at(*image, 49.5, 50), red, 8)) << describe(at(*image, 49.5, 50));
    EXPECT_TRUE(near(at(*image, 10.5, 50), blue, 8)) << describe(at(*image, 10.5, 50));
    PixelRGBA middle = at(*image, 30, 50);
    EXPECT_NEAR(middle.r, 127, 8) << describe(middle);
    EXPECT_NEAR(middle.b, 127, 8) << describe(middle);
    EXPECT_EQ(at(*image, 5, 50), white) << "outside the gradient layer";
}

TEST_F(RendererTest, ShadowsFallBehindTheLayer)
{
    auto root = whiteRoot();
    auto sharp = View::create({ 10, 10, 20, 20 });
    sharp->setBackgroundColor(Color(1, 0, 0));
    sharp->layer()->setShadowOpacity(1);
    sharp->layer()->setShadowRadius(0);
    // The shadow spans 20 to 40 on both axes. At (20, 20) it lies beneath the view, at (35, 35) it
    // shows by itself and (45, 45) is past it.
    sharp->layer()->setShadowOffset({ 10, 10 });
    auto soft = View::create({ 60, 10, 20, 20 });
    soft->setBackgroundColor(Color(1, 0, 0));
    soft->layer()->setShadowOpacity(0.5);
    soft->layer()->setShadowRadius(6);
    soft->layer()->setShadowOffset({ 0, 10 });
    root->addSubview(sharp);
    root->addSubview(soft);
    auto image = render(*root, "shadow");
    EXPECT_EQ(at(*image, 20, 20), red) << "the layer lies over its shadow";
    EXPECT_EQ(at(*image, 35, 35), (PixelRGBA { 0, 0, 0, 255 })) << "the offset shadow";
    EXPECT_EQ(at(*image, 45, 45), white);
    // The soft shadow spans y 20 to 40 before blurring and the view ends at 30, so this point is
    // in the shadow but near its edge. Unblurred, half black over white would give about 127;
    // blurring lightens the edge, hence the wide range. The next point is 8 further down, beyond
    // the unblurred edge, and must be lighter.
    PixelRGBA below = at(*image, 70, 38);
    EXPECT_LT(below.r, 230) << "soft shadow under the view: " << describe(below);
    EXPECT_GT(below.r, 100) << describe(below);
    PixelRGBA edge = at(*image, 70, 48);
    EXPECT_GT(edge.r, below.r) << "fading outwards: " << describe(edge);
}

TEST_F(RendererTest, TextDrawsInsideItsMeasuredBox)
{
    auto root = whiteRoot(200, 60);
    auto label = std::make_shared<DrawnTextView>(Rect { 10, 10, 180, 40 });
    label->text.setFont(Font::boldSystemFont(20));
    label->text.setText("Hello 你好");
    label->text.setTextColor(Color::black());
    // The box measured here bounds both scans below, so the test ties what the layout measures to
    // what it draws.
    Size size = label->text.sizeThatFits({ 180, 40 });
    root->addSubview(label);
    auto image = render(*root, "text");

    int inked = 0;
    // A step of 0.5 points is one pixel at scale 2, so the scan visits each pixel of the box once.
    // The comparison adds 1 for a dark pixel and 0 for a light one.
    for (double y = 10; y < 10 + size.height; y += 0.5) {
        for (double x = 10; x < 10 + size.width; x += 0.5)
            inked += at(*image, x, y).r < 128;
    }
    EXPECT_GT(inked, 100) << "text drawn inside its box";
    for (double y = 0; y < 60; y += 0.5) {
        // One point is left free beside the box for antialiased edges. ASSERT ends the test at the
        // first stray pixel, where EXPECT could report thousands.
        for (double x = 10 + size.width + 1; x < 200; x += 0.5)
            ASSERT_EQ(at(*image, x, y), white) << "nothing right of the box at " << x << ", " << y;
    }

    // The label is 180 points wide and the text narrower, so aligning it to the right clears the
    // left edge of the label, where the tested point lies.
    label->text.setAlignment(TextAlignment::right);
    image = render(*root, "text-right");
    EXPECT_EQ(at(*image, 12, 20), white) << "aligned right, the left is empty";
}

// The background is set once and never again between the renders. Its colour therefore has to be
// resolved against the view's style while drawing, not when it is assigned.
TEST_F(RendererTest, DynamicColoursFollowTheViewsStyle)
{
    auto root = View::create({ 0, 0, 20, 20 });
    root->setBackgroundColor(Color::systemBackground());
    EXPECT_EQ(at(*render(*root, "style-light"), 10, 10), white);
    root->setOverrideInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_EQ(at(*render(*root, "style-dark"), 10, 10), (PixelRGBA { 0, 0, 0, 255 }));
}

TEST_F(RendererTest, AnimationsAreDrawnAsPresented)
{
    // With the manual clock time moves only through advance(), so the render halfway does not
    // depend on how fast the test runs.
    base::RunLoop::main().setManualClock(true);
    auto root = whiteRoot();
    auto view = View::create({ 0, 0, 100, 100 });
    view->setBackgroundColor(Color(0, 0, 1));
    root->addSubview(view);
    View::animate(1, [&] { view->setAlpha(0); });
    base::RunLoop::main().advance(0.5);
    // Blue with opacity a over white leaves red at 255 × (1 - a), which is 127 at one half. The
    // bounds of 40 and 215 leave room for an easing curve but exclude both the start, where red is
    // 0, and the end, where it is 255.
    PixelRGBA half = at(*render(*root, "animation-half"), 50, 50);
    EXPECT_GT(half.r, 40) << describe(half);
    EXPECT_LT(half.r, 215) << describe(half);
    // This brings the total to 1.5 seconds, past the duration of 1, so the end value must be
    // drawn.
    base::RunLoop::main().advance(1);
    EXPECT_EQ(at(*render(*root, "animation-end"), 50, 50), white);
    // The main run loop outlives the test, so it is emptied and put back on the real clock for the
    // tests that follow.
    base::RunLoop::main().resetForTesting();
    base::RunLoop::main().setManualClock(false);
}

// A width of 0 leaves no pixels to draw even though the height is 50. Rendering then gives a null
// image, and writing a file reports failure.
TEST_F(RendererTest, EmptyViewsGiveNoImage)
{
    auto view = View::create({ 0, 0, 0, 50 });
    EXPECT_FALSE(Renderer::render(*view, 2));
    EXPECT_FALSE(Renderer::writePNG(*view, outputDirectory + "empty.png"));
}

// A window with a navigation bar, a text, a button, an image and an alert window above it, for a
// person to look at (test-output/ui/sample-screen.png).
TEST_F(RendererTest, SampleScreenRendersWindowsInLevelOrder)
{
    Rect screen = Screen::main().bounds();
    auto window = Window::create();
    window->setBackgroundColor(Color::systemBackground());
    auto bar = View::create({ 0, 0, screen.width(), 64 });
    bar->setBackgroundColor(Color(0.97, 0.97, 0.98));
    bar->layer()->setShadowOpacity(0.15);
    bar->layer()->setShadowRadius(1);
    bar->layer()->setShadowOffset({ 0, 0.5 });
    auto barTitle = std::make_shared<DrawnTextView>(Rect { 0, 32, screen.width(), 24 });
    barTitle->text.setFont(Font::systemFont(17, FontWeight::semibold));
    barTitle->text.setText("Settings");
    barTitle->text.setAlignment(TextAlignment::center);
    bar->addSubview(barTitle);
    window->addSubview(bar);

    auto body = std::make_shared<DrawnTextView>(Rect { 20, 84, screen.width() - 40, 80 });
    body->text.setFont(Font::systemFont(15));
    body->text.setText("A widget's page lives in this window. 页面内容显示在这里，文字会自动换行。");
    window->addSubview(body);

    // A text centred in its parent, as a button's title is.
    auto centredText = [](View& parent, std::shared_ptr<Font> font, const std::string& text, Color color) {
        auto title = std::make_shared<DrawnTextView>(Rect {});
        // The frame starts out empty because the height is known only once the text has been
        // measured with its font.
        title->text.setFont(font);
        title->text.setText(text);
        title->text.setTextColor(color);
        title->text.setAlignment(TextAlignment::center);
        // The height of 1e9 stands for no limit, so the text is measured in full at the parent's
        // width. Rounding up keeps the last line from being cut, and rounding the position down
        // places the box on a whole point.
        double height = std::ceil(title->text.sizeThatFits({ parent.bounds().width(), 1e9 }).height);
        title->setFrame(
            { 0, std::floor((parent.bounds().height() - height) / 2), parent.bounds().width(), height });
        parent.addSubview(title);
    };
    auto button = View::create({ 20, 180, screen.width() - 40, 44 });
    button->setBackgroundColor(Color(0, 0.48, 1));
    button->layer()->setCornerRadius(10);
    centredText(*button, Font::systemFont(17, FontWeight::medium), "Continue", Color::white());
    window->addSubview(button);

    auto picture = Image::create(120, 80, 2);
    cairo_t* cr = cairo_create(picture->cairoSurface());
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 120, 80);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0.6, 0.2);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.6, 0.1, 0.6);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    auto imageView = View::create({ 20, 240, 120, 80 });
    imageView->layer()->setContents(picture);
    imageView->layer()->setContentsGravity(ContentsGravity::ResizeAspectFill);
    imageView->setClipsToBounds(true);
    imageView->layer()->setCornerRadius(8);
    window->addSubview(imageView);
    window->makeKeyAndVisible();

    auto alertWindow = Window::create();
    // The level places this window over the first one, so its translucent black background dims
    // everything already drawn there.
    alertWindow->setWindowLevel(WindowLevelAlert);
    alertWindow->setBackgroundColor(Color(0, 0, 0, 0.4));
    auto card = View::create({ (screen.width() - 270) / 2, 260, 270, 140 });
    card->setBackgroundColor(Color(0.95, 0.95, 0.95));
    card->layer()->setCornerRadius(14);
    card->layer()->setShadowOpacity(0.3);
    card->layer()->setShadowRadius(10);
    card->layer()->setShadowOffset({ 0, 4 });
    auto alertTitle = std::make_shared<DrawnTextView>(Rect { 16, 20, 238, 24 });
    alertTitle->text.setFont(Font::boldSystemFont(17));
    alertTitle->text.setText("提示");
    alertTitle->text.setAlignment(TextAlignment::center);
    auto alertMessage = std::make_shared<DrawnTextView>(Rect { 16, 48, 238, 40 });
    alertMessage->text.setFont(Font::systemFont(13));
    alertMessage->text.setText("Do you want to open this page?");
    alertMessage->text.setAlignment(TextAlignment::center);
    // At scale 2 half a point is exactly one pixel. The separator and the button below it complete
    // the card: 96 + 0.5 + 43.5 = 140.
    auto separator = View::create({ 0, 96, 270, 0.5 });
    separator->setBackgroundColor(Color(0.8, 0.8, 0.8));
    auto alertButton = View::create({ 0, 96.5, 270, 43.5 });
    centredText(*alertButton, Font::systemFont(17), "OK", Color(0, 0.48, 1));
    card->addSubview(separator);
    card->addSubview(alertTitle);
    card->addSubview(alertMessage);
    card->addSubview(alertButton);
    alertWindow->addSubview(card);
    alertWindow->setHidden(false);

    // This takes no view: it draws the windows on the screen together, the only test here that
    // checks how they are stacked.
    auto image = Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(Renderer::writeScreenPNG(outputDirectory + "sample-screen.png", 2));
    EXPECT_EQ(image->pixelWidth(), static_cast<int>(screen.width() * 2));
    EXPECT_EQ(image->pixelHeight(), static_cast<int>(screen.height() * 2));
    // The alert window's dimming lies over the first window's white page.
    PixelRGBA dimmed = at(*image, 5, 600);
    // Black at 0.4 over white leaves 255 × 0.6 = 153. The point is left of the texts and controls,
    // which start at x 20, so plain background lies under the dimming.
    EXPECT_TRUE(near(dimmed, { 153, 153, 153, 255 }, 3)) << describe(dimmed);
    // Five points below the top of the card and above its title, which starts 20 points down, the
    // plain card colour shows: 0.95 × 255 is about 242.
    PixelRGBA cardPixel = at(*image, screen.width() / 2, 265);
    EXPECT_TRUE(near(cardPixel, { 242, 242, 242, 255 }, 3)) << describe(cardPixel);
}

// Kept bitmaps and damage ------------------------------------------------------------------------

// The largest difference of one channel between two images, `b` read `dx`, `dy` pixels further
// right and down than `a`; `a` whole is compared. -1 when `b` is too small.
int largestDifference(const Image& a, const Image& b, int dx = 0, int dy = 0)
{
    // This has to come before the loops, which read `b` at the shifted position for each pixel of
    // `a`. With `a` 120 pixels wide and `dx` 1000, `b` needs a width of at least 1120.
    if (b.pixelWidth() < a.pixelWidth() + dx || b.pixelHeight() < a.pixelHeight() + dy)
        return -1;
    int largest = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            PixelRGBA p = a.pixel(x, y), q = b.pixel(x + dx, y + dy);
            // The result is the worst single channel of the worst pixel, not a sum or an average,
            // so a single wrong pixel in a large picture is enough to show.
            largest = std::max({ largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                    std::abs(p.a - q.a) });
        }
    }
    return largest;
}

// A card as native pages show them: rounded, bordered, a shadow, a text.
std::shared_ptr<View> shadowedCard(const Rect& frame, const std::string& title)
{
    auto card = View::create(frame);
    card->setBackgroundColor(Color(0.85, 0.9, 1));
    card->layer()->setCornerRadius(6);
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(Color(0.5, 0.55, 0.6));
    card->layer()->setShadowOpacity(0.4);
    card->layer()->setShadowRadius(3);
    card->layer()->setShadowOffset({ 1, 2 });
    // The text is the card's first subview, which the test of partial redraws relies on to find
    // it. The margin of 4 on each side means a frame has to be larger than 8 points: the smallest
    // cards here, 15 by 15, leave 7 by 7 for the text.
    auto text = std::make_shared<DrawnTextView>(Rect { 4, 4, frame.width() - 8, frame.height() - 8 });
    text->text.setFont(Font::systemFont(9));
    text->text.setText(title);
    card->addSubview(text);
    return card;
}

// A shadow follows the whole of what its layer shows, whatever clips around it: drawn alone or
// far inside a large clipping view, the layer gives the same pixels, and so does drawing it again
// from the kept bitmaps.
TEST_F(RendererTest, ShadowedLayersDrawTheSameAloneAndInALargeClip)
{
    struct Case {
        const char* what;
        std::function<void(View&)> set;
    };
    // Each setting is applied to the card drawn alone and to the one in the clip, so the two
    // differ only in what surrounds them.
    for (const Case& c : std::vector<Case> {
             { "a shadow following the layer", [](View&) {} },
             { "a shadow along a path", [](View& card) { card.layer()->setShadowPath(Rect { 0, 0, 40, 30 }); } },
             { "a translucent card", [](View& card) { card.setAlpha(0.7); } },
             { "a masked card",
                 [](View& card) {
                     auto mask = Layer::create();
                     // The mask has the size of the card and lets nothing outside it through, so
                     // this case covers a layer whose visible shape is not its own outline.
                     mask->setFrame({ 0, 0, 40, 30 });
                     mask->setBackgroundColor(Color::black());
                     mask->setCornerRadius(10);
                     card.layer()->setMask(mask);
                 } },
         }) {
        Renderer::discardKeptBitmaps();
        auto alone = whiteRoot(60, 50);
        auto card = shadowedCard({ 10, 10, 40, 30 }, "Card 1");
        c.set(*card);
        alone->addSubview(card);
        auto small = Renderer::render(*alone, 2);

        auto large = whiteRoot(1200, 1200);
        auto clip = View::create({ 500, 400, 600, 700 });
        clip->setClipsToBounds(true);
        clip->setBounds({ 0, 100, 600, 700 }); // scrolled by 100 points
        // In the large root the card appears at x 500 + 10 and y 400 + 110 - 100, that is (510,
        // 410). Alone it is at (10, 10), so the surroundings differ by 500 and 400 points, or 1000
        // and 800 pixels.
        auto inClip = shadowedCard({ 10, 110, 40, 30 }, "Card 1");
        c.set(*inClip);
        clip->addSubview(inClip);
        // These cards stay out of the compared area: the nearest starts at (600, 600) in the root,
        // while the comparison ends at (560, 450).
        for (int i = 0; i < 20; ++i)
            clip->addSubview(shadowedCard({ 100 + i * 20.0, 300, 15, 15 }, "x"));
        large->addSubview(clip);
        // The large tree holds a card of the same look, so the bitmaps of the first render are
        // dropped to make it draw its own.
        Renderer::discardKeptBitmaps();
        auto big = Renderer::render(*large, 2);
        ASSERT_TRUE(small && big);
        // A difference of 1 is allowed for rounding, as the same shape is drawn here at another
        // place on a larger canvas.
        EXPECT_LE(largestDifference(*small, *big, 1000, 800), 1) << c.what;
        // Besides writing the file, this draws the small tree again after the discard above, so
        // its bitmaps are kept once more. The check below that nothing is blurred depends on it,
        // and the counts are reset only afterwards.
        ASSERT_TRUE(Renderer::writePNG(*alone, outputDirectory + "shadow-alone.png", 2));

        Renderer::resetStatistics();
        alone->setNeedsLayout(); // a new frame of the same tree, from the kept bitmaps
        auto again = Renderer::render(*alone, 2);
        ASSERT_TRUE(again);
        EXPECT_EQ(largestDifference(*small, *again), 0) << c.what;
        EXPECT_EQ(Renderer::statistics().shadowsBlurred, 0u) << c.what;
    }
}

// A kept shadow is blurred again when what shapes it changes: each change gives the pixels of a
// tree built with the changed value and drawn from nothing.
TEST_F(RendererTest, KeptShadowsAreDrawnAgainWhenTheirShapeChanges)
{
    struct Case {
        const char* what;
        std::function<void(View&)> change;
    };
    // Both kinds of shadow are tried, the one that follows what the layer shows and the one that
    // follows a given path.
    for (bool path : { false, true }) {
        for (const Case& c : std::vector<Case> {
                 { "size", [](View& card) { card.setFrame({ 20, 20, 50, 34 }); } },
                 { "corner radius", [](View& card) { card.layer()->setCornerRadius(14); } },
                 { "shadow colour", [](View& card) { card.layer()->setShadowColor(Color(1, 0, 0)); } },
                 { "shadow offset", [](View& card) { card.layer()->setShadowOffset({ -3, 5 }); } },
                 { "shadow radius", [](View& card) { card.layer()->setShadowRadius(7); } },
                 { "shadow opacity", [](View& card) { card.layer()->setShadowOpacity(0.9); } },
             }) {
            std::string what = std::string(c.what) + (path ? " (shadow path)" : "");
            // Builds the same tree with or without the change. The change comes before the path is
            // set, so that the path is made from the final size of the card.
            auto build = [&](bool changed) {
                auto root = whiteRoot(100, 80);
                auto card = shadowedCard({ 20, 20, 40, 30 }, "Card");
                if (changed)
                    c.change(*card);
                if (path)
                    card->layer()->setShadowPath(Rect { 0, 0, card->bounds().width(), card->bounds().height() });
                root->addSubview(card);
                return std::pair { root, card };
            };
            Renderer::discardKeptBitmaps();
            auto [root, card] = build(false);
            ASSERT_TRUE(Renderer::render(*root, 2));
            // The first render had to blur the shadow. Resetting here leaves only the second,
            // unchanged render in the count.
            Renderer::resetStatistics();
            ASSERT_TRUE(Renderer::render(*root, 2));
            EXPECT_EQ(Renderer::statistics().shadowsBlurred, 0u) << what << ": an unchanged shadow is kept";

            // The change is made on the tree already drawn, and the path is then set again because
            // the size case makes the old one too small.
            c.change(*card);
            if (path)
                card->layer()->setShadowPath(Rect { 0, 0, card->bounds().width(), card->bounds().height() });
            auto changed = Renderer::render(*root, 2);
            // Colour, opacity and offset do not alter the outline that is blurred, so no new blur
            // is demanded for them. Their pixels are still compared below.
            bool blurs = std::string(c.what) != "shadow colour" && std::string(c.what) != "shadow opacity"
                && std::string(c.what) != "shadow offset";
            if (blurs) {
                EXPECT_GE(Renderer::statistics().shadowsBlurred, 1u) << what;
            }

            // Without this the fresh tree could be given bitmaps kept from the changed one, and
            // the comparison would prove nothing.
            Renderer::discardKeptBitmaps();
            auto [fresh, freshCard] = build(true);
            auto expected = Renderer::render(*fresh, 2);
            ASSERT_TRUE(changed && expected);
            EXPECT_EQ(largestDifference(*expected, *changed), 0) << what;
        }
    }
}

// After a change of some layers only their pixels (before and after) are drawn again, and the
// picture is the one a whole redraw gives.
TEST_F(RendererTest, OnlyWhatChangedIsDrawnAgain)
{
    struct Case {
        const char* what;
        std::function<void(View& root, std::vector<std::shared_ptr<View>>& cards)> change;
        uint64_t viewsDrawnAtMost;
    };
    // Needed for the animated case, where the renders being compared must all see the same moment.
    // Time stands still between them even though the animation has not finished.
    base::RunLoop::main().setManualClock(true);
    // The cast is unchecked and holds because shadowedCard() adds its text view first.
    auto text = [](View& card) -> DrawnTextView& { return static_cast<DrawnTextView&>(*card.subviews().front()); };
    for (const Case& c : std::vector<Case> {
             { "a text",
                 [&](View&, auto& cards) {
                     text(*cards[7]).text.setText("Changed");
                     // The text layout is a plain member of the view, so the view is told by hand
                     // that its drawing is out of date.
                     text(*cards[7]).setNeedsDisplay();
                 },
                 3 },
             { "a colour", [](View&, auto& cards) { cards[12]->setBackgroundColor(Color(1, 0.5, 0)); }, 4 },
             { "a card moved", [](View&, auto& cards) { cards[3]->setCenter({ 150, 150 }); }, 6 },
             { "a card hidden", [](View&, auto& cards) { cards[20]->setHidden(true); }, 4 },
             { "a card removed", [](View&, auto& cards) { cards[25]->removeFromSuperview(); }, 4 },
             { "a card added",
                 [](View& root, auto&) { root.addSubview(shadowedCard({ 130, 230, 40, 30 }, "New")); }, 4 },
             { "a shadow animating",
                 [](View&, auto& cards) {
                     // Stopping halfway through the animation means the change to be drawn lies in
                     // the presented shadow.
                     View::animate(1, [&] { cards[9]->layer()->setShadowOpacity(1); });
                     base::RunLoop::main().advance(0.5);
                 },
                 3 },
         }) {
        Renderer::discardKeptBitmaps();
        auto root = whiteRoot(300, 300);
        std::vector<std::shared_ptr<View>> cards;
        // Thirty cards in six columns, 48 points apart: card 7 is in column 1 of row 1, at (56,
        // 56). With cards 40 wide, neighbours are 8 points apart, close enough that a redrawn area
        // can touch more than the changed card.
        for (int i = 0; i < 30; ++i) {
            cards.push_back(shadowedCard({ 8 + (i % 6) * 48.0, 8 + (i / 6) * 48.0, 40, 38 }, "Card " + std::to_string(i)));
            root->addSubview(cards.back());
        }
        // This render fills the kept bitmaps that the next one builds on. The counts are reset
        // after the change, so they cover only the redraw it causes.
        ASSERT_TRUE(Renderer::render(*root, 2));
        c.change(*root, cards);
        Renderer::resetStatistics();
        auto changed = Renderer::render(*root, 2);
        // The counts are copied because they are reset for the next render.
        auto counts = Renderer::statistics();
        EXPECT_LE(counts.viewsDrawn, c.viewsDrawnAtMost) << c.what;
        EXPECT_GT(counts.pixelsDrawn, 0u) << c.what;
        // The canvas is 300 points at scale 2, so 360000 pixels, and the limit is 36000. Together
        // with the check above this rules out both a full redraw and drawing nothing.
        EXPECT_LT(counts.pixelsDrawn, 600u * 600u / 10) << c.what << ": a tenth of the canvas at most";

        Renderer::resetStatistics();
        auto unchanged = Renderer::render(*root, 2);
        EXPECT_EQ(Renderer::statistics().pixelsDrawn, 0u) << c.what << ": nothing changed since";

        Renderer::discardKeptBitmaps();
        auto whole = Renderer::render(*root, 2);
        ASSERT_TRUE(changed && unchanged && whole);
        // The two earlier pictures are still held by their variables, so drawing the whole tree
        // again cannot overwrite them before they are compared.
        EXPECT_EQ(largestDifference(*whole, *changed), 0) << c.what;
        EXPECT_EQ(largestDifference(*whole, *unchanged), 0) << c.what;
    }
    base::RunLoop::main().resetForTesting();
    base::RunLoop::main().setManualClock(false);
}

// A blur view shows what lies behind it, which its own records do not tell: a change behind it
// (or behind a shadowed layer holding it) gives the picture a whole redraw gives.
TEST_F(RendererTest, BlurViewsShowChangesBehindThem)
{
    // The blur covers the same part of the root in both runs. Inside the holder it is at (20 + 10,
    // 20 + 10), which is the (30, 30) it has when placed directly on the root.
    for (bool inCard : { false, true }) {
        Renderer::discardKeptBitmaps();
        auto root = whiteRoot(200, 200);
        std::vector<std::shared_ptr<View>> cards;
        for (int i = 0; i < 12; ++i) {
            cards.push_back(shadowedCard({ 8 + (i % 4) * 48.0, 8 + (i / 4) * 48.0, 40, 38 }, "Card " + std::to_string(i)));
            root->addSubview(cards.back());
        }
        auto blur = BlurView::create(BlurEffectStyle::Light);
        blur->setFrame({ 30, 30, 120, 80 });
        if (inCard) {
            auto holder = shadowedCard({ 20, 20, 160, 120 }, "");
            // Without a background the holder does not hide the cards, so the blur inside it still
            // has them to show.
            holder->setBackgroundColor(std::nullopt);
            blur->setFrame({ 10, 10, 120, 80 });
            holder->addSubview(blur);
            root->addSubview(holder);
        } else {
            root->addSubview(blur);
        }
        ASSERT_TRUE(Renderer::render(*root, 2));
        // Card 5 spans (56, 56) to (96, 94), wholly behind the blur, and is a sibling of it or of
        // its holder. The change is therefore recorded outside the blur's own part of the tree.
        cards[5]->setBackgroundColor(Color(1, 0, 0));
        auto changed = Renderer::render(*root, 2);
        Renderer::discardKeptBitmaps();
        auto whole = Renderer::render(*root, 2);
        ASSERT_TRUE(changed && whole);
        EXPECT_EQ(largestDifference(*whole, *changed), 0) << (inCard ? "in a shadowed card" : "over the cards");
    }
}

// A picture the caller lets go of is drawn over in place by the next render, and one the caller
// still holds is left as it was. Either way each picture is the one a render from nothing gives:
// for backgrounds that cover the whole canvas first (no clearing needed) and for every way a
// background may fall short of that (clipped, rounded, see-through, under an opacity, absent).
TEST_F(RendererTest, PicturesDrawnOverInPlaceMatchAWholeRedraw)
{
    struct Setting {
        const char* what;
        std::function<void(View& root)> style;
    };
    for (const Setting& setting : std::vector<Setting> {
             { "an opaque root", [](View& root) { root.setBackgroundColor(Color::white()); } },
             { "an opaque layer behind",
                 [](View& root) {
                     auto behind = Layer::create();
                     // The root already has its size when a setting is applied, so this layer
                     // covers the whole canvas. It is opaque while the root itself has no
                     // background.
                     behind->setFrame(root.bounds());
                     behind->setBackgroundColor(Color(0.9, 0.9, 1));
                     behind->setZPosition(-1);
                     root.layer()->addSublayer(behind);
                 } },
             { "a clear root", [](View&) {} },
             { "a see-through root", [](View& root) { root.setBackgroundColor(Color(1, 1, 1, 0.5)); } },
             { "a rounded root",
                 [](View& root) {
                     root.setBackgroundColor(Color::white());
                     root.layer()->setCornerRadius(20);
                 } },
             { "a root under an opacity",
                 [](View& root) {
                     root.setBackgroundColor(Color::white());
                     root.setAlpha(0.5);
                 } },
             { "a cover in a smaller clip",
                 [](View& root) {
                     auto clip = View::create({ 20, 20, 100, 100 });
                     clip->setClipsToBounds(true);
                     // Placed in the root, the cover spans -30 to 370 and would hide the whole
                     // canvas of 200, but its clip shows it only from 20 to 120. Judging by its
                     // frame alone would leave old pixels standing around the clip.
                     auto cover = View::create({ -50, -50, 400, 400 });
                     cover->setBackgroundColor(Color(0, 0.5, 0));
                     clip->addSubview(cover);
                     root.addSubview(clip);
                 } },
         }) {
        Renderer::discardKeptBitmaps();
        auto root = View::create({ 0, 0, 200, 200 });
        setting.style(*root);
        auto content = View::create({ 0, 0, 200, 400 });
        root->addSubview(content);
        std::vector<std::shared_ptr<View>> cards;
        for (int i = 0; i < 8; ++i) {
            cards.push_back(shadowedCard({ 10, 10 + i * 48.0, 180, 40 }, "Card " + std::to_string(i)));
            content->addSubview(cards.back());
        }
        auto held = Renderer::render(*root, 2);
        ASSERT_TRUE(held) << setting.what;
        // These bytes are taken before anything else is drawn, as the reference for the check at
        // the end that the held picture was not touched.
        std::vector<uint8_t> heldPixels = held->pngData();
        // This pointer serves only to compare addresses and is never read through, as it does not
        // keep its image alive.
        const Image* kept = held.get();
        for (int step = 1; step <= 4; ++step) {
            // A scroll (the whole canvas drawn again), then a change of one card.
            if (step % 2)
                content->setBounds({ 0, step * 37.0, 200, 400 });
            else
                cards[step]->setBackgroundColor(Color(1, 0.5, 0));
            // Steps 1 and 3 scroll the content by 37 and 111 points. Steps 2 and 4 recolour cards
            // 2 and 4, which then appear near y 69 and 91, inside the visible 200 points.
            auto picture = Renderer::render(*root, 2);
            ASSERT_TRUE(picture) << setting.what;
            // The first picture is still held here; the later ones were let go of.
            EXPECT_EQ(picture.get() == kept, step > 1) << setting.what << ", step " << step;
            // The picture from this step is still held while the whole redraw is made, so the two
            // stay separate for the comparison. Both are released at the end of the step, which
            // leaves the next render free to draw in place.
            Renderer::discardKeptBitmaps();
            auto whole = Renderer::render(*root, 2);
            ASSERT_TRUE(whole) << setting.what;
            EXPECT_EQ(largestDifference(*whole, *picture), 0) << setting.what << ", step " << step;
            // The frame now keeps the whole redraw's picture, which is let go of here.
            kept = whole.get();
        }
        EXPECT_EQ(held->pngData(), heldPixels) << setting.what << ": a held picture stays as it was";
    }
}
