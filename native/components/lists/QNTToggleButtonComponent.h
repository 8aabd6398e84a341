#pragma once

#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTLabelAction.h"
#include "native/core/QNTComponent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Image;
}

// What "checkbox" and "radio" share: a button drawn with the icon font (or the page's "icon" and
// "selectedIcon" images), selected while checked. "checked" sets it without an event (the focus
// pseudo state while selected), "disabled" keeps touches from it, "color" colours the selected
// mark, "value" is what the group reports. Reads of "checked" answer the creation value until the
// page sets it again. A tap (or a label's) goes to onClick while the view takes touches. Main thread.
class QNTToggleButtonComponent : public QNTComponent, public QNTLabelAction {
public:
    const std::shared_ptr<ui::Button>& button() const { return m_button; }
    bool checked() const;
    // The "value" attribute as the script set it; none when absent.
    std::optional<base::Value> value() const;

    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void setAttribute(const base::Value& changed) override;
    void _setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;

    // Stores "checked" and shows it; no event (the groups and a form reset use it).
    void setChecked(bool checked);
    virtual void onClick(ui::Button& button) = 0;
    // Only while the view takes touches.
    void onLabelAction() override;

protected:
    // The icon font's look of a new button.
    virtual void styleButton(ui::Button& button) = 0;
    // How much smaller than the content box the icon font is.
    virtual double iconInset() const = 0;
    // Takes the icon font's look off once the page gives images.
    virtual void clearIconFontLook(ui::Button& button) = 0;

    std::shared_ptr<ui::Button> m_button;
};

// The image a control names ("icon", "selectedIcon"): the text resolved against the page and
// loaded (a file at once, a remote image from the download cache and then from the network);
// `apply` runs for each answer that is an image while the component still exists.
void qntLoadControlIcon(QNTComponent& owner, const std::string& text,
    std::function<void(QNTComponent& owner, const std::shared_ptr<ui::Image>& image)> apply);
// The "color" of a tag's rule in the engine's default style sheet, when it has one.
std::optional<ui::Color> qntDefaultStyleColor(const QNTComponent& component);
