/*
 * Shows a modal list of rows and hands the user's choice back through a callback that runs once.
 * present() finds the controller to show it over, viewDidLoad() builds the controls from the
 * content, and viewDidLayoutSubviews() gives them their frames. Taps, Cancel, Done and close() end
 * in finish(), which takes the pending answer out of the screen and starts the dismissal; the
 * callback runs after that. An empty m_pending therefore means "already answered", and several
 * methods test it. m_rows is one flat list across the sections, in drawing order, and layout
 * depends on that order.
 */
#include "platform/device/PickerScreen.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace device {

namespace {

    constexpr ui::Color pickerTint { 0.0, 0.48, 1.0 };
    constexpr ui::Color pickerBarColour { 0.97, 0.97, 0.97 };
    constexpr ui::Color pickerHeaderColour { 0.94, 0.94, 0.96 };
    constexpr ui::Color pickerMarkColour { 0.85, 0.92, 1.0 };
    constexpr ui::Color pickerDetailColour { 0.45, 0.45, 0.5 };
    constexpr double pickerMargin = 16;

    // The title turns grey while the button is held down; bold sets Done apart from Cancel.
    std::shared_ptr<ui::Button> pickerBarButton(const std::string& title, bool bold)
    {
        auto button = ui::Button::create();
        button->setTitle(title);
        button->setTitleColor(pickerTint);
        button->setTitleColor(ui::Color(0.6, 0.6, 0.6), ui::ControlStateHighlighted);
        button->titleLabel()->setFont(bold ? ui::Font::boldSystemFont(17) : ui::Font::systemFont(17));
        return button;
    }

    // The list of rows: a drag that begins on a row scrolls the list (and the row's tap is off).
    class PickerList : public ui::ScrollView {
    public:
        bool touchesShouldCancelInContentView(ui::View*) const override { return true; }
    };

} // namespace

// The answer of one screen, given once: by the end of the dismissal, or, when the screen or its
// dismissal went without an end (the window that showed it went), when the last holder lets go.
class PickerScreen::PendingAnswer {
public:
    explicit PendingAnswer(Answer answer)
        : m_answer(std::move(answer))
    {
    }
    // The answer is posted, not called, so the caller's code does not run in the middle of
    // whatever is being torn down. The posted closure owns both the callback and the picks, since
    // this object is gone by then. After give() the callback is empty and nothing is posted.
    ~PendingAnswer()
    {
        if (m_answer)
            base::post([answer = std::move(m_answer), picked = std::move(m_picked)]() mutable {
                answer(std::move(picked));
            });
    }
    void setPicked(std::optional<std::vector<PickerRowIndex>> picked) { m_picked = std::move(picked); }
    // Empties m_answer before calling it, so a second give(), or the destructor later, finds
    // nothing to call.
    void give()
    {
        if (auto answer = std::exchange(m_answer, nullptr))
            answer(std::move(m_picked));
    }

private:
    Answer m_answer;
    // Stays none until finish() sets it, so a screen destroyed unanswered reports a cancel.
    std::optional<std::vector<PickerRowIndex>> m_picked;
};

// The holder exists from construction on, so even a screen that is never presented answers.
PickerScreen::PickerScreen(Content content, Answer answer)
    : m_content(std::move(content))
    , m_pending(std::make_shared<PendingAnswer>(std::move(answer)))
{
    setTitle(m_content.title);
    setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
}

// If the screen is still unanswered, letting go of m_pending here is what posts the answer none.
PickerScreen::~PickerScreen() = default;

std::shared_ptr<PickerScreen> PickerScreen::present(
    Content content, Answer answer, std::function<void()> shown)
{
    auto screen = std::make_shared<PickerScreen>(std::move(content), std::move(answer));
    // Set before the presentation starts, so that viewDidAppear() finds it.
    screen->m_whenShown = std::move(shown);
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        // Nothing to show it on: the user cannot pick, as if he had cancelled.
        screen->finish(std::nullopt);
        return screen;
    }
    // Over the top of what shows, but under a picker screen that is going (its presenter takes
    // the new one once the old has gone).
    auto presenter = root;
    // Climbs from the root to the topmost presented controller. The limit of 64 steps and the test
    // for a controller presenting itself keep a looped chain from hanging the program. If the root
    // shows A and A shows a picker that has answered, the climb stops at A.
    for (int step = 0; step < 64; ++step) {
        auto next = presenter->presentedViewController();
        auto going = std::dynamic_pointer_cast<PickerScreen>(next);
        if (!next || next == presenter || (going && going->hasAnswered()))
            break;
        presenter = next;
    }
    presenter->presentViewController(screen, true);
    return screen;
}

// Climbs the chain of presented controllers from the root. A picker still on its way in, or
// already answered, is passed over and the search goes on above it.
std::shared_ptr<PickerScreen> PickerScreen::shownScreen()
{
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    for (auto controller = root; controller;) {
        if (auto screen = std::dynamic_pointer_cast<PickerScreen>(controller); screen && screen->isShown())
            return screen;
        auto next = controller->presentedViewController();
        if (next == controller)
            break;
        controller = next;
    }
    return nullptr;
}

// Creates the controls once, mostly without frames; sizes come in viewDidLayoutSubviews(). Each
// section adds one entry to m_headers and each row one to m_rows.
void PickerScreen::viewDidLoad()
{
    ViewController::viewDidLoad();
    const auto& view = this->view();
    view->setBackgroundColor(ui::Color::white());

    m_bar = std::make_shared<ui::View>();
    m_bar->setBackgroundColor(pickerBarColour);
    m_title = ui::Label::create();
    m_title->setText(m_content.title);
    m_title->setFont(ui::Font::boldSystemFont(17));
    m_title->setTextAlignment(ui::TextAlignment::center);
    m_bar->addSubview(m_title);
    m_cancel = pickerBarButton("Cancel", false);
    // The handler holds the screen weakly: the screen owns the button and the button its handler,
    // so a strong pointer would close a cycle, and an unanswered screen would never be destroyed
    // to post its answer.
    m_cancel->addTarget(
        [weak = std::weak_ptr<PickerScreen>(sharedAs<PickerScreen>())](ui::Control&) {
            if (auto self = weak.lock())
                self->finish(std::nullopt);
        },
        ui::ControlEventTouchUpInside);
    m_bar->addSubview(m_cancel);
    if (m_content.selection == Selection::Multiple) {
        m_done = pickerBarButton("Done", true);
        m_done->addTarget(
            [weak = std::weak_ptr<PickerScreen>(sharedAs<PickerScreen>())](ui::Control&) {
                auto self = weak.lock();
                if (!self)
                    return;
                // Collected in list order, not in the order of the taps: marking the third row and
                // then the first gives first, third. With nothing marked the answer is an empty
                // list, which differs from the none of Cancel.
                std::vector<PickerRowIndex> marked;
                for (const auto& row : self->m_rows) {
                    if (row.marked)
                        marked.push_back(row.index);
                }
                self->finish(std::move(marked));
            },
            ui::ControlEventTouchUpInside);
        m_bar->addSubview(m_done);
    }
    view->addSubview(m_bar);

    m_list = std::make_shared<PickerList>();
    // A tap on a row answers at once; a drag still scrolls the list.
    m_list->setDelaysContentTouches(false);
    m_list->setAlwaysBounceVertical(true);
    view->addSubview(m_list);

    for (size_t s = 0; s < m_content.sections.size(); ++s) {
        const PickerSection& section = m_content.sections[s];
        if (!section.header.empty()) {
            auto header = std::make_shared<ui::View>();
            header->setBackgroundColor(pickerHeaderColour);
            auto text = ui::Label::create(ui::Rect(pickerMargin, 0, 0, headerHeight));
            text->setText(section.header);
            text->setFont(ui::Font::boldSystemFont(14));
            header->addSubview(text);
            m_headers.push_back(header);
            m_list->addSubview(header);
        } else {
            // A null placeholder keeps the index in m_headers equal to the section number, which
            // the layout uses to look headers up.
            m_headers.push_back(nullptr);
        }
        for (size_t r = 0; r < section.rows.size(); ++r) {
            auto button = ui::Button::create();
            button->setBackgroundColor(ui::Color::white());
            auto title = ui::Label::create();
            title->setText(section.rows[r].title);
            title->setFont(ui::Font::systemFont(17));
            auto detail = ui::Label::create();
            detail->setText(section.rows[r].detail);
            detail->setFont(ui::Font::systemFont(13));
            detail->setTextColor(pickerDetailColour);
            auto separator = std::make_shared<ui::View>();
            separator->setBackgroundColor(ui::Color(0.85, 0.85, 0.87));
            // The line takes no touches itself, so it does not get in the way of the row's button.
            separator->setUserInteractionEnabled(false);
            button->addSubview(title);
            button->addSubview(detail);
            button->addSubview(separator);
            PickerRowIndex index { s, r };
            button->addTarget(
                [weak = std::weak_ptr<PickerScreen>(sharedAs<PickerScreen>()), index](ui::Control&) {
                    if (auto self = weak.lock())
                        self->tapped(index);
                },
                ui::ControlEventTouchUpInside);
            m_list->addSubview(button);
            m_rows.push_back({ index, button, title, detail, separator, false });
        }
    }
    // Depends on rows, not sections: sections that have headers but no rows still bring up the
    // empty text.
    if (m_rows.empty()) {
        m_empty = ui::Label::create();
        m_empty->setText(m_content.emptyText);
        m_empty->setFont(ui::Font::systemFont(17));
        m_empty->setTextColor(pickerDetailColour);
        m_empty->setTextAlignment(ui::TextAlignment::center);
        view->addSubview(m_empty);
    }
}

void PickerScreen::viewDidLayoutSubviews()
{
    ui::Rect bounds = view()->bounds();
    double width = bounds.width();
    double top = ui::Screen::main().statusBarHeight();
    m_bar->setFrame(ui::Rect(0, 0, width, top + barHeight));
    // Leaves 90 points free on both sides for the bar buttons. At a width of 320 Cancel covers 4
    // to 84, the title 90 to 230 and Done 236 to 316. The max keeps the width from going negative
    // in a narrow view.
    m_title->setFrame(ui::Rect(90, top, std::max(0.0, width - 180), barHeight));
    m_cancel->setFrame(ui::Rect(4, top, 80, barHeight));
    if (m_done)
        m_done->setFrame(ui::Rect(width - 84, top, 80, barHeight));
    double listTop = top + barHeight;
    m_list->setFrame(ui::Rect(0, listTop, width, std::max(0.0, bounds.height() - listTop)));
    if (m_empty)
        m_empty->setFrame(ui::Rect(0, listTop, width, std::max(0.0, bounds.height() - listTop) / 2));

    double y = 0;
    // Counts through m_rows across sections and is not reset for a new one. After a section of
    // three rows, the second row of the next section is m_rows[4]. This holds only while
    // viewDidLoad() adds rows in the same nested order.
    size_t next = 0;
    for (size_t s = 0; s < m_content.sections.size(); ++s) {
        if (const auto& header = m_headers[s]) {
            header->setFrame(ui::Rect(0, y, width, headerHeight));
            // The header's only subview is the label that viewDidLoad() put in it.
            header->subviews().front()->setFrame(
                ui::Rect(pickerMargin, 0, std::max(0.0, width - 2 * pickerMargin), headerHeight));
            y += headerHeight;
        }
        for (size_t r = 0; r < m_content.sections[s].rows.size(); ++r, ++next) {
            DrawnRow& row = m_rows[next];
            row.button->setFrame(ui::Rect(0, y, width, rowHeight));
            bool hasDetail = !m_content.sections[s].rows[r].detail.empty();
            double inner = std::max(0.0, width - 2 * pickerMargin);
            // With a detail text the title covers 8 to 30 and the detail 32 to 50 of the 56-point
            // row. Without one the title takes the full height and the detail shrinks to nothing.
            row.title->setFrame(ui::Rect(pickerMargin, hasDetail ? 8 : 0, inner, hasDetail ? 22 : rowHeight));
            row.detail->setFrame(ui::Rect(pickerMargin, 32, inner, hasDetail ? 18 : 0));
            // Starts at the left margin but runs to the right edge: at a width of 320, inner is
            // 288 and the line is 304 wide, from 16 to 320.
            row.separator->setFrame(ui::Rect(pickerMargin, rowHeight - 0.5, inner + pickerMargin, 0.5));
            y += rowHeight;
        }
    }
    // y is now the height of all headers and rows, which sets how far the list scrolls: one header
    // and three rows make 28 + 3 * 56 = 196.
    m_list->setContentSize(ui::Size(width, y));
}

void PickerScreen::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // finish() has already taken the answer away, so this dismissal carries no completion.
    // Returning here keeps m_shown false and shownScreen() from finding the screen.
    if (!m_pending) {
        // Closed while its presentation was still on its way.
        dismissViewController(true);
        return;
    }
    m_shown = true;
    // Cleared before the call, so the callback runs once even if the screen appears again later.
    if (auto shown = std::exchange(m_whenShown, nullptr))
        shown();
}

void PickerScreen::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // Only the shown state ends here. The answer stays pending, so a screen that was merely
    // covered can appear again and still be answered.
    m_shown = false;
}

// Null when the index names no row, and before the view has loaded, since m_rows is filled then.
std::shared_ptr<ui::Button> PickerScreen::rowButton(PickerRowIndex index) const
{
    for (const auto& row : m_rows) {
        if (row.index == index)
            return row.button;
    }
    return nullptr;
}

bool PickerScreen::isMarked(PickerRowIndex index) const
{
    for (const auto& row : m_rows) {
        if (row.index == index)
            return row.marked;
    }
    return false;
}

void PickerScreen::tapped(PickerRowIndex index)
{
    // The rows are still drawn while the dismissal runs; taps arriving then are ignored.
    if (!m_pending)
        return;
    if (m_content.selection == Selection::Single) {
        finish(std::vector<PickerRowIndex> { index });
        return;
    }
    for (auto& row : m_rows) {
        if (row.index == index) {
            row.marked = !row.marked;
            drawMark(row);
        }
    }
}

// Draws the state only; the caller changes row.marked first.
void PickerScreen::drawMark(DrawnRow& row)
{
    row.button->setBackgroundColor(row.marked ? pickerMarkColour : ui::Color::white());
    row.button->setSelected(row.marked);
}

void PickerScreen::close()
{
    finish(std::nullopt);
}

void PickerScreen::finish(std::optional<std::vector<PickerRowIndex>> picked)
{
    // Taken out of the screen before anything else: from here on hasAnswered() is true, and a
    // second finish(), say from close() during the dismissal, returns without effect.
    auto pending = std::move(m_pending);
    m_pending = nullptr;
    if (!pending)
        return;
    pending->setPicked(std::move(picked));
    m_shown = false;
    // A screen answered before it appeared must not report itself as shown afterwards.
    m_whenShown = nullptr;
    if (!presentingViewController()) {
        // Never shown (or no longer): the answer comes on a later turn, as the user's would.
        return; // `pending` goes here and posts its answer
    }
    // The closure keeps the holder alive apart from the screen. If it is dropped without running,
    // the holder's destructor posts the same picks instead.
    dismissViewController(true, [pending] { pending->give(); });
}

} // namespace device
