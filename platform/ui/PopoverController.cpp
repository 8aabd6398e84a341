/*
 * Places a box with an arrow beside an anchor rectangle and shows it over a cover on the anchor
 * view's window. Presenting converts the anchor to window coordinates, picks a side, builds cover,
 * box, clipped content and arrow, then runs the content's appearance transition; dismissing takes
 * cover and box out again and runs the opposite one. The m_visible flag gates both, so a second
 * present or dismiss in a row does nothing. The arrow is drawn by a small private view.
 */
#include "platform/ui/PopoverController.h"

#include "platform/ui/DimmingView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>

#include <cairo.h>

namespace ui {

namespace {

    // A filled triangle whose tip touches the edge of its frame on the side the arrow points to.
    class PopoverArrowView : public View {
    public:
        PopoverArrowView(const Rect& frame, PopoverArrowDirection direction, const Color& fill)
            : View(frame)
            , m_direction(direction)
            , m_fill(fill)
        {
            setOpaque(false);
            setUserInteractionEnabled(false);
        }

        void draw(cairo_t* cr, const Rect&) override
        {
            const double w = bounds().width();
            const double h = bounds().height();
            switch (m_direction) {
            case PopoverArrowDirectionUp:
                cairo_move_to(cr, 0, h);
                cairo_line_to(cr, w / 2, 0);
                cairo_line_to(cr, w, h);
                break;
            case PopoverArrowDirectionDown:
                cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, w / 2, h);
                cairo_line_to(cr, w, 0);
                break;
            case PopoverArrowDirectionLeft:
                cairo_move_to(cr, w, 0);
                cairo_line_to(cr, 0, h / 2);
                cairo_line_to(cr, w, h);
                break;
            default:
                cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, w, h / 2);
                cairo_line_to(cr, 0, h);
                break;
            }
            cairo_close_path(cr);
            Color fill = m_fill.resolved();
            cairo_set_source_rgba(cr, fill.red(), fill.green(), fill.blue(), fill.alpha());
            cairo_fill(cr);
        }

    private:
        PopoverArrowDirection m_direction;
        Color m_fill;
    };

} // namespace

unsigned popoverArrowDirectionsNamed(std::string_view name)
{
    // Folds the case of name only, so word must be in lower case. The cast matters because
    // std::tolower is undefined for negative char values.
    auto is = [name](std::string_view word) {
        return name.size() == word.size()
            && std::equal(name.begin(), name.end(), word.begin(),
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (is("left"))
        return PopoverArrowDirectionLeft;
    if (is("right"))
        return PopoverArrowDirectionRight;
    if (is("up"))
        return PopoverArrowDirectionUp;
    if (is("down"))
        return PopoverArrowDirectionDown;
    return PopoverArrowDirectionAny;
}

PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : m_content(std::move(content))
{
}

PopoverController::~PopoverController() = default;

void PopoverController::presentPopoverFromRect(
    const Rect& rect, View& view, unsigned directions, bool animated)
{
    auto window = view.windowRef();
    if (!window || !m_content || m_visible)
        return;
    // With none of the four bits set no placement could be chosen below, so such a mask counts as
    // any direction.
    if ((directions & PopoverArrowDirectionAny) == 0)
        directions = PopoverArrowDirectionAny;
    Rect anchor = view.convertRectToView(rect, window.get());
    Size screen = window->bounds().size;
    Size size = m_contentSize;
    const double margin = 8;

    // The arrow points up from a box below the anchor, down from one above it, and so on.
    struct Placement {
        PopoverArrowDirection arrow;
        bool fits;
        Rect box;
    };
    // Keeps the box 8 points inside the screen's sides. The inner max stops the upper bound from
    // dropping below the lower, which std::clamp forbids: a 320 wide box on a 300 wide screen
    // gives bounds 8 and 8, so it starts at 8 and runs over the right edge.
    auto clampX = [&](double x) {
        return std::clamp(x, margin, std::max(margin, screen.width - margin - size.width));
    };
    auto clampY = [&](double y) {
        return std::clamp(y, margin, std::max(margin, screen.height - margin - size.height));
    };
    // In order of preference. Only the position along the anchor's side is clamped; the distance
    // to the anchor stays arrowLength. With the anchor's bottom at 100 and a height of 216, the
    // box spans 113 to 329 and fits a screen at least 337 high.
    const Placement placements[] = {
        { PopoverArrowDirectionUp, anchor.maxY() + arrowLength + size.height <= screen.height - margin,
            Rect(clampX(anchor.midX() - size.width / 2), anchor.maxY() + arrowLength, size.width,
                size.height) },
        { PopoverArrowDirectionDown, anchor.y() - arrowLength - size.height >= margin,
            Rect(clampX(anchor.midX() - size.width / 2), anchor.y() - arrowLength - size.height, size.width,
                size.height) },
        { PopoverArrowDirectionLeft, anchor.maxX() + arrowLength + size.width <= screen.width - margin,
            Rect(anchor.maxX() + arrowLength, clampY(anchor.midY() - size.height / 2), size.width,
                size.height) },
        { PopoverArrowDirectionRight, anchor.x() - arrowLength - size.width >= margin,
            Rect(anchor.x() - arrowLength - size.width, clampY(anchor.midY() - size.height / 2), size.width,
                size.height) },
    };
    const Placement* chosen = nullptr;
    for (const auto& placement : placements) {
        if ((directions & placement.arrow) && placement.fits) {
            chosen = &placement;
            break;
        }
    }
    // No allowed side has room: the first allowed one is taken and may reach past the screen's
    // edge. The mask holds at least one of the four bits, so chosen is set after this.
    if (!chosen) {
        for (const auto& placement : placements) {
            if (directions & placement.arrow) {
                chosen = &placement;
                break;
            }
        }
    }
    m_arrow = chosen->arrow;

    m_cover = DimmingView::create(window->bounds(), 0);
    // The controller owns the cover and the cover its handler, so a strong reference here would
    // form a cycle. shared_from_this requires that a shared_ptr already owns the controller, as
    // create ensures.
    std::weak_ptr<PopoverController> weak = shared_from_this();
    m_cover->setTapHandler([weak] {
        auto self = weak.lock();
        if (!self || !self->m_visible)
            return;
        self->dismissPopover(true);
        if (self->m_didDismiss)
            self->m_didDismiss(*self);
    });
    m_box = View::create(chosen->box);
    m_box->setBackgroundColor(m_backgroundColor);
    m_box->layer()->setCornerRadius(cornerRadius);
    m_box->layer()->setShadowOpacity(0.3);
    m_box->layer()->setShadowRadius(20);
    m_box->layer()->setShadowOffset(Size { 0, 4 });
    auto content = m_content->view();
    content->setFrame(Rect(0, 0, size.width, size.height));
    content->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The clipping sits in an inner view because the box itself must not clip: its shadow and
    // arrow lie outside its bounds.
    auto clip = View::create(Rect(0, 0, size.width, size.height));
    clip->setClipsToBounds(true);
    clip->layer()->setCornerRadius(cornerRadius);
    clip->addSubview(content);
    m_box->addSubview(clip);
    addArrow(anchor);
    // The content appears as a presented controller does: will-appear before its view enters the
    // window, did-appear once it shows.
    m_content->beginAppearanceTransition(true, animated);
    window->addSubview(m_cover);
    window->addSubview(m_box);
    m_visible = true;
    if (!animated) {
        m_content->endAppearanceTransition();
        return;
    }
    m_box->setAlpha(0);
    View::animate(
        animationDuration, [box = m_box] { box->setAlpha(1); },
        [content = m_content](bool) { content->endAppearanceTransition(); });
}

void PopoverController::addArrow(const Rect& anchor)
{
    const Rect box = m_box->frame();
    const double half = arrowBase / 2;
    const bool vertical = m_arrow == PopoverArrowDirectionUp || m_arrow == PopoverArrowDirectionDown;
    // Along the box's edge: opposite the anchor's middle, clear of the corners.
    const double extent = vertical ? box.width() : box.height();
    // The limits keep the arrow's base off the rounded corners: on a 320 wide box its middle stays
    // between 30 and 290, so an anchor middle at 10 gives 30. On an edge too short for that, such
    // as 40, both limits become 20 and the arrow is centred.
    const double along = std::clamp(vertical ? anchor.midX() - box.x() : anchor.midY() - box.y(),
        std::min(cornerRadius + half, extent / 2), std::max(extent - cornerRadius - half, extent / 2));
    Rect frame;
    switch (m_arrow) {
    case PopoverArrowDirectionUp:
        // The base lies on the box's top edge and the triangle above it, at negative y, filling
        // the gap that the placement left to the anchor.
        frame = Rect(along - half, -arrowLength, arrowBase, arrowLength);
        m_arrowTip = Point { along, -arrowLength };
        break;
    case PopoverArrowDirectionDown:
        frame = Rect(along - half, box.height(), arrowBase, arrowLength);
        m_arrowTip = Point { along, box.height() + arrowLength };
        break;
    case PopoverArrowDirectionLeft:
        frame = Rect(-arrowLength, along - half, arrowLength, arrowBase);
        m_arrowTip = Point { -arrowLength, along };
        break;
    default:
        frame = Rect(box.width(), along - half, arrowLength, arrowBase);
        m_arrowTip = Point { box.width() + arrowLength, along };
        break;
    }
    m_arrowView = std::make_shared<PopoverArrowView>(frame, m_arrow, m_backgroundColor);
    m_box->addSubview(m_arrowView);
}

void PopoverController::dismissPopover(bool animated)
{
    if (!m_visible)
        return;
    m_visible = false;
    // The copies let the fade finish on this box and content even if the controller is destroyed
    // or presents a new box meanwhile.
    auto cover = m_cover;
    auto box = m_box;
    auto content = m_content;
    // Removed at once, not after the fade, so the cover takes no more taps while the box
    // disappears.
    cover->removeFromSuperview();
    content->beginAppearanceTransition(false, animated);
    if (!animated) {
        box->removeFromSuperview();
        content->endAppearanceTransition();
        return;
    }
    View::animate(
        animationDuration, [box] { box->setAlpha(0); },
        [box, content](bool) {
            box->removeFromSuperview();
            content->endAppearanceTransition();
        });
}

} // namespace ui
