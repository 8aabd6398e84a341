#pragma once

#include "native/components/basic/QNTViewComponent.h"
#include "native/core/QNTComponent.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

class QNTMethodContext;
namespace ui {
class Window;
}

// What the dialog's back view reports: the window it spans was laid out again.
class QNTDialogBackViewProtocol {
public:
    virtual ~QNTDialogBackViewProtocol() = default;
    virtual void didLayoutSubviews() { }
};

// The full-window backdrop of a modal dialog; styled by the dialog's "backdrop" pseudo-element.
class QNTDialogBackdropComponent : public QNTViewComponent {
};

// An invisible view spanning the window (it follows the window's size and takes no touches): each
// layout pass of it tells its delegate.
class QNTDialogBackView : public ui::View {
public:
    explicit QNTDialogBackView(const ui::Rect& frame = {});

    void setDelegate(const std::weak_ptr<QNTDialogBackViewProtocol>& delegate) { m_delegate = delegate; }
    std::shared_ptr<QNTDialogBackViewProtocol> delegate() const { return m_delegate.lock(); }

    void layoutSubviews() override;

private:
    std::weak_ptr<QNTDialogBackViewProtocol> m_delegate;
};

// "dialog": its subtree shown above everything in the application window, as the root of a tree
// of its own sized to the window. "show" centres it horizontally; "showModal" centres it in both
// directions over a full-window backdrop, whose tap closes it with "cancel" while "cancelable" is
// on. "close" (with an optional return value, read back through "returnValue") closes it and fires
// "close"; "open" shows it (after half a second) or closes it. A close, whichever way it comes,
// cancels a show that "open" still has pending, and the first show's load does not act again on
// an "open" the page gave before it. Main thread.
class QNTDialogComponent : public QNTComponent, public QNTDialogBackViewProtocol {
public:
    static constexpr double openDelay = 0.5;

    void setupWithAttributes(const base::Value& attributes, const std::shared_ptr<QNTPageContext>&) override;
    void _setAttribute(const base::Value& changed) override;
    void setAttribute(const base::Value& changed) override;
    void _setInitializedAttribute() override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    void viewDidLayoutSubviews() override;
    void dispose() override;

    void jsmethod_show(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_showModal(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_close(const std::shared_ptr<QNTMethodContext>& context);

    void show(bool modal);
    // A value (null: none) becomes "returnValue"; the views leave the window; "close" fires.
    void close(const std::optional<base::Value>& returnValue);

    // QNTDialogBackViewProtocol: the window changed size; the backdrop and the dialog follow.
    void didLayoutSubviews() override;

    bool isModal() const { return m_isModal; }
    bool cancelable() const { return m_cancelable; }
    const std::shared_ptr<QNTDialogBackdropComponent>& backdrop() const { return m_backdrop; }
    const std::shared_ptr<QNTDialogBackView>& backView() const { return m_backView; }

private:
    void onBackdropTap();
    void removeViews();
    void layoutDialog(const ui::Size& size);
    bool listensTo(const std::string& name) const;

    bool m_isModal { false };
    bool m_cancelable { true };
    // Disposed (destroyed, or its page reset): never shown again.
    bool m_gone { false };
    // Counts closes: a delayed show made before the latest close does not happen.
    uint64_t m_closes { 0 };
    // The page gave "open" before the view loaded (and it acted then); the load's replay of the
    // attributes skips it.
    bool m_openActedBeforeLoad { false };
    bool m_replayingAttributes { false };
    std::shared_ptr<QNTDialogBackdropComponent> m_backdrop;
    std::shared_ptr<QNTDialogBackView> m_backView;
};
