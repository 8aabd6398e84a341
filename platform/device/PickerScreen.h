#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class ScrollView;
class View;
} // namespace ui

namespace device {

// One row of a picker screen: what the user reads on it.
struct PickerRow {
    std::string title;
    std::string detail;
};

// Rows under a header (an empty header draws none).
struct PickerSection {
    std::string header;
    std::vector<PickerRow> rows;
};

struct PickerRowIndex {
    size_t section = 0;
    size_t row = 0;
    bool operator==(const PickerRowIndex&) const = default;
};

// The screen of the simulated device's system pickers (documents, contacts, songs): a bar with
// the title and Cancel, and the rows of what the device's store holds, shown full screen over what
// the application's key window shows. The user answers it with a tap, through the window's event
// path: in single selection a tap on a row picks it; in multiple selection taps mark and unmark
// rows and Done picks the marked ones (in the order of the list). Cancel answers none. The screen
// closes itself with the answer and the answer comes once, after it has gone: also when it is
// closed by its owner (close(), for a page that went), when it cannot be shown (no key window)
// and when the window that shows it goes, each of which answers none. Main thread.
class PickerScreen : public ui::ViewController {
public:
    enum class Selection { Single, Multiple };
    using Answer = std::function<void(std::optional<std::vector<PickerRowIndex>> picked)>;

    struct Content {
        std::string title;
        std::vector<PickerSection> sections;
        Selection selection = Selection::Single;
        // Shown in place of the rows when there are none.
        std::string emptyText;
    };

    static constexpr double barHeight = 44;
    static constexpr double rowHeight = 56;
    static constexpr double headerHeight = 28;

    PickerScreen(Content content, Answer answer);
    ~PickerScreen() override;

    // Makes the screen and presents it, animated, over the key window's top controller; `shown`
    // runs once the presentation has finished.
    static std::shared_ptr<PickerScreen> present(
        Content content, Answer answer, std::function<void()> shown = {});
    // The picker screen the key window shows now, if any (the program's tools and the suites find
    // the rows to tap through it).
    static std::shared_ptr<PickerScreen> shownScreen();

    // Closes the screen with the answer none, unless it has answered already.
    void close();
    bool hasAnswered() const { return !m_pending; }
    // Between the end of its presentation and the start of its dismissal.
    bool isShown() const { return m_shown; }

    const Content& content() const { return m_content; }
    // The drawn controls (loaded with the view).
    std::shared_ptr<ui::Button> rowButton(PickerRowIndex index) const;
    const std::shared_ptr<ui::Button>& cancelButton() const { return m_cancel; }
    // Null in single selection.
    const std::shared_ptr<ui::Button>& doneButton() const { return m_done; }
    bool isMarked(PickerRowIndex index) const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    class PendingAnswer;
    struct DrawnRow {
        PickerRowIndex index;
        std::shared_ptr<ui::Button> button;
        std::shared_ptr<ui::Label> title;
        std::shared_ptr<ui::Label> detail;
        std::shared_ptr<ui::View> separator;
        bool marked = false;
    };

    void tapped(PickerRowIndex index);
    void finish(std::optional<std::vector<PickerRowIndex>> picked);
    void drawMark(DrawnRow& row);

    Content m_content;
    std::shared_ptr<PendingAnswer> m_pending;
    std::function<void()> m_whenShown;
    bool m_shown = false;
    std::shared_ptr<ui::View> m_bar;
    std::shared_ptr<ui::Label> m_title;
    std::shared_ptr<ui::Button> m_cancel;
    std::shared_ptr<ui::Button> m_done;
    std::shared_ptr<ui::ScrollView> m_list;
    std::shared_ptr<ui::Label> m_empty;
    std::vector<std::shared_ptr<ui::View>> m_headers;
    std::vector<DrawnRow> m_rows;
};

} // namespace device
