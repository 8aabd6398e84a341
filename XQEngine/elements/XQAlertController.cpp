/*
 * Shows alerts one after another on a single window above the application, with a process-wide
 * queue for those whose turn has not passed. show() queues an alert and presents it once it is
 * first in line. The end of that presentation, or a timer if it comes first, calls
 * showNextIfNeed(), which takes the alert out of the queue and shows the next on top of it. So the
 * queue does not list what is on screen: an alert leaves it while still visible.
 * viewDidDisappear() gives up the window when nothing is left on it.
 */
#include "XQEngine/elements/XQAlertController.h"

#include "XQEngine/bridge/XQPageDialogs.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// The process-wide presentation state: the alerts waiting or being presented, first in line
// first, and the window they are presented on.
struct Presentation {
    // Strong references: an alert that its caller has let go of lives on here until its turn.
    std::vector<std::shared_ptr<XQAlertController>> queue;
    std::shared_ptr<ui::Window> window;
    // A hand-on runs, and one more was asked for inside it (see showNextIfNeed).
    bool handingOn = false;
    bool handOnAgain = false;
};

// Created on first use, so it does not depend on the order in which statics of different files are
// initialised.
Presentation& presentation()
{
    static Presentation state;
    return state;
}

bool isQueued(const XQAlertController* alert)
{
    const auto& queue = presentation().queue;
    return std::any_of(queue.begin(), queue.end(), [&](const auto& entry) { return entry.get() == alert; });
}

// The page dialogs of every page container come up as engine alerts, in the one queue.
[[maybe_unused]] const bool installedPageDialogs = [] {
    // The constant around this call is never read; it exists so that install() runs when the
    // statics are initialised.
    XQPageDialogs::dialogPresenter().install(
        [](const XQPageDialogs::Dialog& dialog, XQPageDialogs::Answer answer) {
            auto alert = XQAlertController::alertWithTitle(std::string(), dialog.message, dialog.buttons,
                [answer = std::move(answer)](XQAlertController& shown, size_t index) {
                    // The text is read at the moment of the tap. A dialog without a field answers
                    // with an empty text.
                    const auto& fields = shown.textFields();
                    answer(index, fields.empty() ? std::string() : fields.front()->text());
                });
            alert->setInterfaceStyle(dialog.interfaceStyle);
            if (dialog.fieldText) {
                // Copied, so that the callback holds its own text and not a reference into the
                // dialog.
                std::string preset = *dialog.fieldText;
                alert->addTextField([preset](ui::AlertTextField& field) { field.setText(preset); });
            }
            alert->show();
        });
    return true;
}();

// A main widget whose config.xml cannot be read is told in an engine alert without a title.
[[maybe_unused]] const bool installedConfigErrorAlert = [] {
    XQWgtManager::showConfigErrorAlert().install(
        [](const std::string& message, const std::string& button, const std::function<void()>& buttonAction) {
            auto alert = XQAlertController::alertWithTitle(std::nullopt, message,
                std::vector<std::string> { button }, [buttonAction](XQAlertController&, size_t) {
                    // The action may be empty; the tap then has nothing more to run.
                    if (buttonAction)
                        buttonAction();
                });
            alert->show();
        });
    return true;
}();

// The last controller of the chain presented from `root`, however many alerts are stacked.
std::shared_ptr<ui::ViewController> endOfPresentedChain(std::shared_ptr<ui::ViewController> root)
{
    // With root presenting A and A presenting B, this returns B. The test for next == top keeps a
    // controller that names itself from looping forever, and a null root comes back as null.
    for (auto top = root; top;) {
        auto next = top->presentedViewController();
        if (!next || next == top)
            return top;
        top = std::move(next);
    }
    return root;
}

} // namespace

XQAlertController::XQAlertController(std::string title, std::string message)
    : ui::AlertController(std::move(title), std::move(message), ui::AlertControllerStyle::Alert)
{
}

XQAlertController::~XQAlertController() = default;

std::shared_ptr<XQAlertController> XQAlertController::alertWithTitle(const std::optional<std::string>& title,
    const std::optional<std::string>& message, const std::vector<base::Value>& buttons,
    ActionHandler actionHandler)
{
    auto alert = std::make_shared<XQAlertController>(title.value_or(""), message.value_or(""));
    alert->m_actionHandler = std::move(actionHandler);
    // The alert owns its actions, so a strong pointer in their handlers would be a cycle that
    // keeps the alert alive forever.
    std::weak_ptr<XQAlertController> weakAlert = alert;
    for (size_t index = 0; index < buttons.size(); ++index) {
        // Each handler keeps its own index: with the buttons "No" and "Yes", a tap on "Yes"
        // reports 1.
        alert->addAction(ui::AlertAction::create(XQValueConversion::description(buttons[index]),
            ui::AlertActionStyle::Default, [weakAlert, index](ui::AlertAction&) {
                if (auto strong = weakAlert.lock())
                    strong->buttonTapped(index);
            }));
    }
    return alert;
}

std::shared_ptr<XQAlertController> XQAlertController::alertWithTitle(const std::optional<std::string>& title,
    const std::optional<std::string>& message, const std::vector<std::string>& buttons,
    ActionHandler actionHandler)
{
    std::vector<base::Value> values(buttons.begin(), buttons.end());
    return alertWithTitle(title, message, values, std::move(actionHandler));
}

void XQAlertController::buttonTapped(size_t index)
{
    // Set before any handler runs, so that the check posted by viewDidDisappear() does not take
    // this alert for an unanswered one.
    m_answered = true;
    // The action handler may drop the last outside reference.
    auto self = sharedAs<XQAlertController>();
    if (m_actionHandler)
        m_actionHandler(*this, index);
    // Without a block the alert stays closed. When the block answers false, the alert goes through
    // the queue again like a new one.
    if (m_shouldDismiss && !m_shouldDismiss(*this, index))
        show();
}

void XQAlertController::takeInterfaceStyleOf(const std::shared_ptr<ui::ViewController>& pageWindow)
{
    // With no page, or one whose view is not loaded, the style set earlier stays as it is.
    if (pageWindow && pageWindow->isViewLoaded())
        m_interfaceStyle = pageWindow->view()->effectiveInterfaceStyle();
}

void XQAlertController::viewWillAppear(bool animated)
{
    ui::AlertController::viewWillAppear(animated);
    // Applied at each appearance, so a style set at any time before the presentation counts, also
    // when the alert is shown again.
    if (m_interfaceStyle)
        view()->setOverrideInterfaceStyle(m_interfaceStyle);
}

void XQAlertController::show()
{
    Presentation& state = presentation();
    if (presentingViewController())
        return;
    auto self = sharedAs<XQAlertController>();
    if (!isQueued(this))
        state.queue.push_back(self);
    // Not its turn yet: the alert waits in the queue until showNextIfNeed() calls show() on it
    // again.
    if (state.queue.front() != self)
        return;

    // Shared by the completion and the timer below. Whichever comes first sets it and hands on;
    // the other then does nothing, so one presentation never moves the queue twice.
    auto handedOn = std::make_shared<bool>(false);
    auto window = presentingWindow();
    window->setHidden(false);
    // Typed text goes to the key window, so an alert with fields needs that role; the others leave
    // it where it is.
    if (!textFields().empty())
        window->makeKeyWindow();
    m_answered = false;
    auto presenter = findVC();
    // Only an alert with nobody waiting behind it is animated. For A, B and C shown in one turn, A
    // is alone when it starts and animates, B has C behind it and appears at once, and C, the
    // last, animates again.
    bool animated = state.queue.size() == 1;
    presenter->presentViewController(self, animated, [self, handedOn] {
        if (!*handedOn) {
            *handedOn = true;
            self->showNextIfNeed();
        }
    });
    // Keeps the queue moving if the completion is late or never comes. The common mode lets the
    // timer fire during scrolling too.
    base::RunLoop::main().performAfter(
        handOnDelay,
        [self, handedOn] {
            if (!*handedOn) {
                *handedOn = true;
                self->showNextIfNeed();
            }
        },
        nullptr, base::RunLoopMode::Common);
}

std::shared_ptr<ui::Window> XQAlertController::presentingWindow()
{
    Presentation& state = presentation();
    // One window serves all stacked alerts; it is made anew after viewDidDisappear() has dropped
    // it. Its clear root only serves to present from.
    if (!state.window) {
        state.window = ui::Window::create(ui::Screen::main().bounds());
        state.window->setWindowLevel(ui::WindowLevelAlert);
        auto root = ui::ViewController::create();
        root->view()->setBackgroundColor(ui::Color::clear());
        state.window->setRootViewController(root);
    }
    return state.window;
}

std::shared_ptr<ui::ViewController> XQAlertController::findVC()
{
    return endOfPresentedChain(presentingWindow()->rootViewController());
}

void XQAlertController::showNextIfNeed()
{
    Presentation& state = presentation();
    auto self = sharedAs<XQAlertController>();
    // Must come before the loop, which would otherwise find this same alert at the front.
    std::erase(state.queue, self);
    // An alert presented without animation has appeared before show() returns, and hands on from
    // inside it: the outermost hand-on shows the next ones in turn, so that a long queue is not
    // one call deeper for every alert.
    if (state.handingOn) {
        state.handOnAgain = true;
        return;
    }
    state.handingOn = true;
    // With B and C waiting, the first round shows B. If B appears at once, its nested call removes
    // B and sets handOnAgain, and the second round shows C. The loop ends when a round brings no
    // nested call.
    do {
        state.handOnAgain = false;
        if (!state.queue.empty())
            state.queue.front()->show();
    } while (state.handOnAgain);
    state.handingOn = false;
}

void XQAlertController::viewDidDisappear(bool animated)
{
    ui::AlertController::viewDidDisappear(animated);
    Presentation& state = presentation();
    if (state.window) {
        auto root = state.window->rootViewController();
        // While another alert is still presented from the root the window stays; the last one to
        // go hides and releases it.
        if (!root || !root->presentedViewController()) {
            state.window->setHidden(true);
            state.window.reset();
        }
    }
    // An alert taken away with one below it (a tap on a lower alert dismisses everything above
    // it) had no answer of its own: it comes back instead of being lost. A tapped alert has its
    // answer by the next turn (the tap's handler runs right after the dismissal).
    auto self = sharedAs<XQAlertController>();
    base::post([self] {
        if (!self->m_answered && !self->presentingViewController())
            self->show();
    });
}

bool XQAlertController::shouldAutorotate() const
{
    // The first pair of parentheses fetches the hook, the second runs it. Without a root
    // controller the base class decides.
    if (auto root = applicationRootViewController()())
        return root->shouldAutorotate();
    return ui::AlertController::shouldAutorotate();
}

unsigned XQAlertController::supportedInterfaceOrientations() const
{
    if (auto root = applicationRootViewController()())
        return root->supportedInterfaceOrientations();
    return ui::AlertController::supportedInterfaceOrientations();
}

base::HookPoint<std::shared_ptr<ui::ViewController>()>& XQAlertController::applicationRootViewController()
{
    static base::HookPoint<std::shared_ptr<ui::ViewController>()> hook(
        "XQAlertController.applicationRootViewController", []() -> std::shared_ptr<ui::ViewController> {
            for (const auto& window : ui::Application::shared().windows()) {
                // The test for the normal level passes over the alert window, which would
                // otherwise be asked about its own rotation.
                if (window->windowLevel() == ui::WindowLevelNormal && window->rootViewController())
                    return window->rootViewController();
            }
            return nullptr;
        });
    return hook;
}

std::vector<std::shared_ptr<XQAlertController>> XQAlertController::queuedAlerts()
{
    return presentation().queue;
}

std::shared_ptr<ui::Window> XQAlertController::existingWindow()
{
    return presentation().window;
}

std::shared_ptr<XQAlertController> XQAlertController::topAlert()
{
    auto window = presentation().window;
    auto root = window ? window->rootViewController() : nullptr;
    // The cast gives null when the chain ends in something other than an engine alert, such as the
    // bare root.
    return root ? std::dynamic_pointer_cast<XQAlertController>(endOfPresentedChain(root)) : nullptr;
}

void XQAlertController::resetForTesting()
{
    Presentation& state = presentation();
    state.queue.clear();
    // A flag left set would make every later showNextIfNeed() return early, and the queue would
    // stand still.
    state.handingOn = false;
    state.handOnAgain = false;
    if (state.window) {
        state.window->setRootViewController(nullptr);
        state.window->setHidden(true);
    }
    state.window.reset();
}
