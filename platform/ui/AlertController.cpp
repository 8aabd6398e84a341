/*
 * Builds and runs a modal message with buttons, as a centred box or as a column at the bottom of
 * the screen. Changes to the texts, fields and actions end in rebuild, which recreates the
 * subviews once the view is loaded and asks for layout; layoutContent then places them by style. A
 * tap on a button, or outside a sheet, ends in triggerAction, which dismisses a presented alert
 * first and runs the action's handler afterwards. View i in m_actionViews belongs to action i, and
 * the layout code relies on that.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/BarButtonView.h"
#include "platform/ui/Font.h"
#include "platform/ui/ProgressTransitionAnimator.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerRootView.h"

#include <algorithm>

namespace ui {

namespace {

    constexpr double alertWidth = 270;
    constexpr double alertButtonHeight = 44;
    constexpr double sheetButtonHeight = 57;
    constexpr double cornerRadius = 13;
    constexpr double margin = 8;
    constexpr double textFieldHeight = 24;
    constexpr Color destructiveRed { 1, 0.23, 0.19, 1 };

    Color boxColor()
    {
        return Color::dynamic({ 0.97, 0.97, 0.97, 0.98 }, { 0.17, 0.17, 0.18, 0.98 });
    }

    Color separatorColor()
    {
        return Color::dynamic({ 0, 0, 0, 0.2 }, { 1, 1, 1, 0.15 });
    }

    // Fades the alert in and out; a sheet's column also slides up from below the screen.
    class AlertTransitionAnimator : public ProgressTransitionAnimator {
    public:
        AlertTransitionAnimator(bool presenting, bool sheet)
            : ProgressTransitionAnimator(AlertController::transitionDuration)
            , m_presenting(presenting)
            , m_sheet(sheet)
        {
        }

        void prepareTransition(TransitionContext& context) override
        {
            auto& view = m_presenting ? context.toView() : context.fromView();
            auto alert = std::dynamic_pointer_cast<AlertController>(
                m_presenting ? context.toViewController() : context.fromViewController());
            if (!view || !alert)
                return;
            if (m_presenting) {
                view->setFrame(context.finalFrame(alert.get()));
                if (context.containerView() && view->superview() != context.containerView())
                    context.containerView()->addSubview(view);
                // The box gets its frame in layout, so this has to come before the travel is
                // measured below.
                view->layoutIfNeeded();
            }
            m_content = alert->contentView();
            // The distance from the box's top edge to the bottom of the view: a height of 800 with
            // the box at 600 gives 200, just enough to push it out of sight.
            m_travel = view->bounds().height() - (m_content ? m_content->frame().y() : 0);
        }

        void applyProgress(TransitionContext& context, double progress) override
        {
            auto& view = m_presenting ? context.toView() : context.fromView();
            if (!view)
                return;
            // 1 is fully shown in both directions. With a travel of 200, progress 0.25 puts a
            // sheet 150 down while presenting and 50 down while dismissing.
            double shown = m_presenting ? progress : 1 - progress;
            view->setAlpha(shown);
            if (m_sheet && m_content)
                m_content->setTransform(AffineTransform::translation(0, m_travel * (1 - shown)));
        }

        // Resets both effects whether or not the transition completed, so a cancelled dismissal
        // leaves the alert fully visible and a later showing starts from normal values.
        void endTransition(TransitionContext& context, bool) override
        {
            auto& view = m_presenting ? context.toView() : context.fromView();
            if (view)
                view->setAlpha(1);
            if (m_content)
                m_content->setTransform(AffineTransform::identity());
        }

    private:
        bool m_presenting;
        bool m_sheet;
        std::shared_ptr<View> m_content;
        double m_travel = 0;
    };

    // Hands out a new animator for each transition, since an animator keeps the box and travel of
    // its own run.
    class AlertTransitions : public ViewControllerTransitioningDelegate {
    public:
        explicit AlertTransitions(bool sheet)
            : m_sheet(sheet)
        {
        }
        std::shared_ptr<TransitionAnimator> animatorForPresentation(
            ViewController&, ViewController&, ViewController&) override
        {
            return std::make_shared<AlertTransitionAnimator>(true, m_sheet);
        }
        std::shared_ptr<TransitionAnimator> animatorForDismissal(ViewController&) override
        {
            return std::make_shared<AlertTransitionAnimator>(false, m_sheet);
        }

    private:
        bool m_sheet;
    };

    std::shared_ptr<CaptionView> makeText(
        const std::string& text, double size, double weight, std::optional<Color> color)
    {
        auto caption = CaptionView::create(text);
        caption->setFont(Font::systemFont(size, weight));
        caption->setTextColor(std::move(color));
        caption->setAlignment(TextAlignment::center);
        caption->setNumberOfLines(0);
        return caption;
    }

    std::shared_ptr<View> makeSeparator()
    {
        auto line = View::create();
        line->setBackgroundColor(separatorColor());
        line->setUserInteractionEnabled(false);
        return line;
    }

} // namespace

// The alert's own view: the dimmed screen, laid out by the controller; a tap on the dim is a tap
// outside.
class AlertControllerView : public ViewControllerRootView {
public:
    AlertControllerView(const Rect& frame, const std::shared_ptr<AlertController>& alert)
        : ViewControllerRootView(frame, alert)
        , m_alert(alert)
    {
    }

    // Only touches on the dim itself: those passed up from the box are not outside.
    void touchesEnded(const TouchSet& touches, const Event*) override
    {
        bool onDim = !touches.empty() && touches.front()->view().get() == this;
        if (auto alert = m_alert.lock(); alert && onDim)
            alert->tapOutside();
    }
    void touchesBegan(const TouchSet&, const Event*) override { }

protected:
    void layoutContent() override
    {
        View::layoutSubviews();
        if (auto alert = m_alert.lock())
            alert->layoutContent();
    }

private:
    // Weak, as the controller owns this view and a strong pointer would keep both alive for ever.
    std::weak_ptr<AlertController> m_alert;
};

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : m_message(std::move(message))
    , m_style(style)
    , m_transitions(std::make_shared<AlertTransitions>(style == AlertControllerStyle::ActionSheet))
{
    ViewController::setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setTransitioningDelegate(m_transitions);
}

AlertController::~AlertController() = default;

std::shared_ptr<AlertController> AlertController::create(
    std::string title, std::string message, AlertControllerStyle style)
{
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::setTitle(std::string title)
{
    ViewController::setTitle(std::move(title));
    rebuild();
}

void AlertController::setMessage(std::string message)
{
    m_message = std::move(message);
    rebuild();
}

bool AlertController::addAction(const std::shared_ptr<AlertAction>& action)
{
    // Refuses null, an action already in the list and, below, a second cancel action; the sheet's
    // cancel box and tapOutside count on there being at most one.
    if (!action || std::find(m_actions.begin(), m_actions.end(), action) != m_actions.end())
        return false;
    bool isCancel = action->style() == AlertActionStyle::Cancel;
    if (isCancel && std::any_of(m_actions.begin(), m_actions.end(), [](const auto& a) {
            return a->style() == AlertActionStyle::Cancel;
        }))
        return false;
    m_actions.push_back(action);
    rebuild();
    return true;
}

// Null clears the choice; an action that was not added is ignored. The preferred one gets semibold
// text when rebuild makes its button.
void AlertController::setPreferredAction(const std::shared_ptr<AlertAction>& action)
{
    if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    m_preferredAction = action;
    rebuild();
}

std::shared_ptr<AlertTextField> AlertController::addTextField(
    const std::function<void(AlertTextField&)>& configuration)
{
    if (m_style != AlertControllerStyle::Alert)
        return nullptr;
    auto field = AlertTextField::create();
    // Configured before it joins the list, so the one rebuild below already sees the finished
    // field.
    if (configuration)
        configuration(*field);
    m_textFields.push_back(field);
    rebuild();
    return field;
}

// Button taps, tapOutside and the title overload all come here. True means that the action was
// accepted; while the alert is presented, the handler runs only in the completion of the
// dismissal.
bool AlertController::triggerAction(size_t index)
{
    if (index >= m_actions.size() || m_actionPending || isBeingDismissed())
        return false;
    auto action = m_actions[index];
    // Asked here and not only of the button, as a call by title or a tap outside a sheet does not
    // go through one.
    if (!action->isEnabled())
        return false;
    // Captures the action and not the index, so the handler stays reachable whatever happens to
    // the list meanwhile.
    auto run = [action] {
        if (auto& handler = action->handler())
            handler(*action);
    };
    if (auto presenter = presentingViewController()) {
        // One tap per showing: the alert is on its way out until the handler runs (and kept
        // alive until then).
        m_actionPending = true;
        auto self = sharedAs<AlertController>();
        presenter->dismissViewController(true, [self, run] {
            self->m_actionPending = false;
            run();
        });
    } else {
        // Not presented, so there is nothing to dismiss: the handler runs at once, before this
        // call returns, and the pending mark is not used.
        run();
    }
    return true;
}

bool AlertController::triggerAction(const std::string& title)
{
    for (size_t index = 0; index < m_actions.size(); ++index) {
        // The first match decides: if it is disabled the result is false, even when a later action
        // has the same title.
        if (m_actions[index]->title() == title)
            return triggerAction(index);
    }
    return false;
}

// A tap outside counts as the cancel action, and only for a sheet; a sheet without one stays open
// and gives false.
bool AlertController::tapOutside()
{
    if (m_style != AlertControllerStyle::ActionSheet)
        return false;
    for (size_t index = 0; index < m_actions.size(); ++index) {
        if (m_actions[index]->style() == AlertActionStyle::Cancel)
            return triggerAction(index);
    }
    return false;
}

void AlertController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (!m_textFields.empty())
        m_textFields.front()->becomeFirstResponder();
}

void AlertController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    for (auto& field : m_textFields)
        field->resignFirstResponder();
}

// Views.

const std::shared_ptr<View>& AlertController::contentView()
{
    loadViewIfNeeded();
    return m_content;
}

void AlertController::loadView()
{
    // The view is given a pointer from sharedAs, so the controller has to be owned by a
    // shared_ptr, as create arranges.
    auto view = std::make_shared<AlertControllerView>(Screen::main().bounds(), sharedAs<AlertController>());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color(0, 0, 0, m_style == AlertControllerStyle::Alert ? 0.2 : 0.4));
    m_content = View::create();
    view->addSubview(m_content);
    // An alert is one rounded box; a sheet is a column of two: the actions and the cancel action.
    m_group = m_style == AlertControllerStyle::Alert ? m_content : View::create();
    // In an alert both names mean the same view, and adding it here would make it its own child.
    if (m_group != m_content)
        m_content->addSubview(m_group);
    m_group->setBackgroundColor(boxColor());
    m_group->layer()->setCornerRadius(cornerRadius);
    m_group->setClipsToBounds(true);
    // Set before rebuild, which does nothing until a view is loaded and takes the tint colour from
    // it.
    setView(view);
    rebuild();
}

std::shared_ptr<View> AlertController::makeActionView(size_t index)
{
    auto& action = m_actions[index];
    auto button = std::make_shared<BarButtonView>(action->title());
    bool cancel = action->style() == AlertActionStyle::Cancel;
    bool bold = cancel || preferredAction() == action;
    button->setFont(Font::systemFont(
        m_style == AlertControllerStyle::Alert ? 17 : 20, bold ? FontWeight::semibold : FontWeight::regular));
    button->setAlignment(TextAlignment::center);
    button->setTextColor(
        action->style() == AlertActionStyle::Destructive ? destructiveRed : view()->tintColor());
    button->setEnabled(action->isEnabled());
    // Weak, since the controller owns the button that owns this handler. The index stays right
    // because addAction only appends and each rebuild makes new buttons.
    std::weak_ptr<AlertController> weakSelf = sharedAs<AlertController>();
    button->setTapHandler([weakSelf, index] {
        if (auto self = weakSelf.lock())
            self->triggerAction(index);
    });
    return button;
}

void AlertController::rebuild()
{
    if (!isViewLoaded() || !m_content)
        return;
    for (auto& list : { m_texts, m_actionViews, m_separators }) {
        for (auto& subview : list)
            subview->removeFromSuperview();
    }
    // Text fields are taken out and added again, not remade, so what was typed in them survives a
    // rebuild.
    for (auto& field : m_textFields)
        field->removeFromSuperview();
    if (m_cancelBox)
        m_cancelBox->removeFromSuperview();
    m_texts.clear();
    m_actionViews.clear();
    m_separators.clear();
    m_cancelBox.reset();

    bool alert = m_style == AlertControllerStyle::Alert;
    std::optional<Color> grey = alert ? std::nullopt : std::optional<Color>(Color(0.56, 0.56, 0.58, 1));
    if (!title().empty())
        m_texts.push_back(makeText(title(), alert ? 17 : 13, FontWeight::semibold, grey));
    if (!m_message.empty())
        m_texts.push_back(makeText(m_message, 13, FontWeight::regular, grey));
    for (auto& text : m_texts)
        m_group->addSubview(text);
    for (auto& field : m_textFields)
        m_group->addSubview(field);

    for (size_t index = 0; index < m_actions.size(); ++index) {
        m_actionViews.push_back(makeActionView(index));
        // A sheet's cancel button gets its own box and no separator, so there the indexes of
        // m_separators and m_actionViews can differ; in an alert they match one to one.
        bool separateCancel = !alert && m_actions[index]->style() == AlertActionStyle::Cancel;
        if (separateCancel) {
            m_cancelBox = View::create();
            m_cancelBox->setBackgroundColor(boxColor());
            m_cancelBox->layer()->setCornerRadius(cornerRadius);
            m_cancelBox->setClipsToBounds(true);
            m_cancelBox->addSubview(m_actionViews.back());
            m_content->addSubview(m_cancelBox);
        } else {
            m_separators.push_back(makeSeparator());
            m_group->addSubview(m_separators.back());
            m_group->addSubview(m_actionViews.back());
        }
    }
    view()->setNeedsLayout();
}

void AlertController::layoutContent()
{
    auto root = viewIfLoaded();
    if (!root || !m_content)
        return;
    if (m_style == AlertControllerStyle::Alert)
        layoutAlert(root->bounds());
    else
        layoutSheet(root->bounds());
}

// y runs down the box and ends as its height. With a title 20 high, a message 16 high and two
// actions, the title is at 20, the message at 44 and the buttons at 80, which makes the height
// 124.
void AlertController::layoutAlert(const Rect& bounds)
{
    double inner = alertWidth - 32;
    double y = m_texts.empty() ? 0 : 20;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        Size fitted = m_texts[i]->sizeThatFits({ inner, 0 });
        m_texts[i]->setFrame({ 16, y, inner, fitted.height });
        y += fitted.height + (i + 1 < m_texts.size() ? 4 : 0);
    }
    if (!m_textFields.empty())
        y += 16;
    // One field below texts that end at 60 lies from 76 to 100, and the buttons start at 116: 4
    // after the field and 12 more below the last.
    for (auto& field : m_textFields) {
        field->setFrame({ 16, y, inner, textFieldHeight });
        y += textFieldHeight + 4;
    }
    if (!m_texts.empty() || !m_textFields.empty())
        y += m_textFields.empty() ? 20 : 12;

    // Two actions and no fields sit side by side, the cancel action on the left.
    bool sideBySide = m_actionViews.size() == 2 && m_textFields.empty();
    if (sideBySide) {
        // Index of the left-hand action: 1 if the second is the cancel action, else 0, which also
        // fits a pair without one.
        size_t left = m_actions[1]->style() == AlertActionStyle::Cancel ? 1 : 0;
        double half = alertWidth / 2;
        m_separators[0]->setFrame({ 0, y, alertWidth, 0.5 });
        // Here the second separator stands upright between the buttons instead of lying above its
        // own.
        m_separators[1]->setFrame({ half, y, 0.5, alertButtonHeight });
        m_actionViews[left]->setFrame({ 0, y, half, alertButtonHeight });
        m_actionViews[1 - left]->setFrame({ half, y, half, alertButtonHeight });
        y += alertButtonHeight;
    } else {
        // Stacked in order, the cancel action last.
        std::vector<size_t> order;
        for (size_t i = 0; i < m_actions.size(); ++i) {
            if (m_actions[i]->style() != AlertActionStyle::Cancel)
                order.push_back(i);
        }
        for (size_t i = 0; i < m_actions.size(); ++i) {
            if (m_actions[i]->style() == AlertActionStyle::Cancel)
                order.push_back(i);
        }
        for (size_t index : order) {
            m_separators[index]->setFrame({ 0, y, alertWidth, 0.5 });
            m_actionViews[index]->setFrame({ 0, y, alertWidth, alertButtonHeight });
            y += alertButtonHeight;
        }
    }
    double height = y;
    m_content->setFrame(
        { (bounds.width() - alertWidth) / 2, (bounds.height() - height) / 2, alertWidth, height });
}

void AlertController::layoutSheet(const Rect& bounds)
{
    // Takes the shorter side, so the sheet keeps its width when the screen is turned: 390 by 844
    // and 844 by 390 both give 374.
    double width = std::min(bounds.width(), bounds.height()) - 2 * margin;
    double x = (bounds.width() - width) / 2;
    double inner = width - 32;
    double y = m_texts.empty() ? 0 : 14;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        Size fitted = m_texts[i]->sizeThatFits({ inner, 0 });
        m_texts[i]->setFrame({ 16, y, inner, fitted.height });
        y += fitted.height + (i + 1 < m_texts.size() ? 4 : 0);
    }
    if (!m_texts.empty())
        y += 14;
    // Counts only the actions in the group, since the cancel action has no separator.
    size_t separator = 0;
    bool first = m_texts.empty();
    for (size_t index = 0; index < m_actions.size(); ++index) {
        if (m_actions[index]->style() == AlertActionStyle::Cancel)
            continue;
        // Without texts the first button is at the top edge, where a line would have nothing to
        // divide, so it gets no height.
        m_separators[separator++]->setFrame({ 0, y, width, first ? 0 : 0.5 });
        m_actionViews[index]->setFrame({ 0, y, width, sheetButtonHeight });
        y += sheetButtonHeight;
        first = false;
    }
    double groupHeight = y;
    double cancelHeight = m_cancelBox ? sheetButtonHeight : 0;
    double gap = groupHeight > 0 && m_cancelBox ? margin : 0;
    // Two actions, no texts and a cancel action give 114 + 8 + 57 = 179. With the cancel action
    // alone the gap is dropped and the height is 57.
    double height = groupHeight + gap + cancelHeight;
    // The column is placed from its lower edge: in a view 800 high with a bottom inset of 34 this
    // is 758, so a height of 179 starts at 579.
    double bottom = bounds.height() - margin - viewIfLoaded()->safeAreaInsets().bottom;
    m_content->setFrame({ x, bottom - height, width, height });
    m_group->setHidden(groupHeight == 0);
    m_group->setFrame({ 0, 0, width, groupHeight });
    if (m_cancelBox) {
        m_cancelBox->setFrame({ 0, groupHeight + gap, width, sheetButtonHeight });
        // The cancel button is the only view rebuild puts in this box, and its frame is relative
        // to the box, so it starts at 0.
        m_cancelBox->subviews().front()->setFrame({ 0, 0, width, sheetButtonHeight });
    }
}

} // namespace ui
