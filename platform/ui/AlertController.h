#pragma once

#include "platform/ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertAction;
class AlertTextField;

enum class AlertControllerStyle { ActionSheet, Alert };

// A modal alert: a box in the middle of the screen (Alert) or a column of buttons at the bottom
// (ActionSheet) over a dimmed screen, with a title, a message, actions and, for alerts, text
// fields. It presents itself over the full screen with a fade (and, for sheets, a slide) lasting
// transitionDuration. A tap on an action (triggerAction, or the button's view) dismisses the
// alert, animated, and runs the action's handler once it is gone.
class AlertController : public ViewController {
public:
    static constexpr double transitionDuration = 0.25;

    AlertController(std::string title, std::string message, AlertControllerStyle style);
    ~AlertController() override;
    static std::shared_ptr<AlertController> create(
        std::string title, std::string message, AlertControllerStyle style = AlertControllerStyle::Alert);

    void setTitle(std::string title) override;
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    AlertControllerStyle preferredStyle() const { return m_style; }

    // In the order added. Refused (false): null, an action already added, a second cancel action.
    bool addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return m_actions; }
    // The action shown in bold (one of the actions, or null).
    std::shared_ptr<AlertAction> preferredAction() const { return m_preferredAction.lock(); }
    void setPreferredAction(const std::shared_ptr<AlertAction>& action);

    // Alerts only (null for sheets): adds a field, lets `configuration` set it up and answers it.
    // The first field takes the keyboard when the alert has appeared.
    std::shared_ptr<AlertTextField> addTextField(
        const std::function<void(AlertTextField&)>& configuration = {});
    const std::vector<std::shared_ptr<AlertTextField>>& textFields() const { return m_textFields; }

    // As a tap on the action at `index` (or on the first action with `title`): false for an index
    // past the end, an unknown title, a disabled action or an alert already on its way out.
    bool triggerAction(size_t index);
    bool triggerAction(const std::string& title);
    // A tap on the dimmed area: the cancel action of a sheet; nothing for alerts (false).
    bool tapOutside();

    // The box (the sheet's column) that holds the texts and buttons, and the buttons' views in the
    // order of actions().
    const std::shared_ptr<View>& contentView();
    const std::vector<std::shared_ptr<View>>& actionViews() const { return m_actionViews; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    friend class AlertControllerView;

    void rebuild();
    void layoutContent();
    void layoutAlert(const Rect& bounds);
    void layoutSheet(const Rect& bounds);
    std::shared_ptr<View> makeActionView(size_t index);

    std::string m_message;
    AlertControllerStyle m_style;
    std::vector<std::shared_ptr<AlertAction>> m_actions;
    std::weak_ptr<AlertAction> m_preferredAction;
    std::vector<std::shared_ptr<AlertTextField>> m_textFields;
    std::shared_ptr<ViewControllerTransitioningDelegate> m_transitions;
    bool m_actionPending = false;

    std::shared_ptr<View> m_content;
    std::shared_ptr<View> m_group;
    std::shared_ptr<View> m_cancelBox;
    std::vector<std::shared_ptr<View>> m_texts;
    std::vector<std::shared_ptr<View>> m_actionViews;
    std::vector<std::shared_ptr<View>> m_separators;
};

} // namespace ui
