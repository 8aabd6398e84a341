#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
class ScrollView;
class Window;
}

// The script error overlay: over the whole application window, a light strip under the status
// bar and a panel with a title, the error text (red, scrolling when long) and a close button; the
// rest of the window shows dimmed below it and takes no touches. At most one shows at a time.
// Main thread only.
class XQJSErrorView : public ui::View {
public:
    // Replaces the overlay on screen, if any, with a new one and shows it. The titles in use are
    // "Error" (module errors) and "JavaScript Error" (script errors of pages).
    static void showErrorMessage(const std::string& message, const std::string& title);
    // The text of a page's script error: the message, " at ", the file name of the script (the
    // whole address unless it is a local file or on the local host) and " : " with the line.
    static std::string scriptErrorMessage(const std::string& message, const std::string& url, int64_t line);
    // The overlay shown last; it stays referenced after close() until the next one replaces it.
    static std::shared_ptr<XQJSErrorView> currentErrorView();
    // The window overlays go on: the application's key window unless the application delegate
    // installs its main window.
    static base::HookPoint<std::shared_ptr<ui::Window>()>& keyWindow();

    // The view, not yet shown.
    static std::shared_ptr<XQJSErrorView> initWithTitle(const std::string& title, const std::string& message);
    XQJSErrorView(std::string title, std::string message);
    ~XQJSErrorView() override;

    // Builds the overlay and adds it to the key window (nowhere when there is none).
    void show();
    // Takes the overlay off the window.
    void close();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    const std::shared_ptr<ui::View>& headerView() const { return m_headerView; }
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    // The read-only text: a scroll view holding the message label.
    const std::shared_ptr<ui::ScrollView>& messageView() const { return m_messageView; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return m_messageLabel; }
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }

    // The header takes the new top inset's height and the panel moves below it.
    void safeAreaInsetsDidChange() override;
    void layoutSubviews() override;

private:
    void buildPanel(double width, double headerHeight);
    void fitMessage();

    std::string m_title;
    std::string m_message;
    std::shared_ptr<ui::View> m_headerView;
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ScrollView> m_messageView;
    std::shared_ptr<ui::Label> m_messageLabel;
    std::shared_ptr<ui::Button> m_closeButton;
};
