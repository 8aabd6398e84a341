#pragma once

#include "native/components/lists/QNTFormProtocol.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class View;
class ViewController;
}
class QNTMethodContext;
class QNTPickerContainerView;

// "picker": a form control that shows only its content; a tap opens a bottom sheet
// (QNTPickerContainerView) with the wheel of its mode: "selector" (one list), "multiselector"
// (several columns), "time" ("HH:mm"), "date" ("yyyy-MM-dd", or year-month or the year with
// "fields") or "region" (province, city and district). Done makes the wheel's choice the value
// and fires "change" {"value"} (region: also "code" and "postcode"); cancel fires "cancel" {};
// a multiselector column the user settles fires "columnchange" {"column", "value"}. "range" and
// the script method "setData" give the data of the list modes (an open sheet follows at once).
// A form field: "name", the value, and a reset to the mode's start. Main thread.
class QNTPickerComponent : public QNTComponent, public QNTFormProtocol {
public:
    enum Mode : unsigned { Selector = 0, MultiSelector = 1, Time = 2, Date = 3, Region = 4 };

    unsigned mode() const { return m_mode; }
    // The current value, shaped by the mode; none until set or chosen.
    const std::optional<base::Value>& value() const { return m_value; }
    const base::Value& dataList() const { return m_dataList; }
    const base::Value& selectedCode() const { return m_selectedCode; }
    const std::optional<std::string>& postcode() const { return m_postcode; }
    // The sheet now open and its wheel; null when none is open.
    std::shared_ptr<ui::View> pickerView() const { return m_pickerView.lock(); }
    std::shared_ptr<QNTPickerContainerView> pickerContainerView() const { return m_pickerContainerView.lock(); }

    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;

    // Stores the data; an open selector or multiselector wheel shows it at once.
    void setData(const base::Value& data);
    void jsmethod_setData(const std::shared_ptr<QNTMethodContext>& context);
    // Builds the mode's wheel and sheet and shows it over the page's window.
    void onTap();

    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;

private:
    std::shared_ptr<ui::ViewController> hostViewController() const;
    std::shared_ptr<ui::View> makePickerView();
    void done(const std::shared_ptr<ui::View>& pickerView);
    void fireChange();
    void selectInOpenPicker(const base::Value& selection);
    std::optional<std::string> attributeText(const char* name) const;

    unsigned m_mode = Selector;
    std::optional<base::Value> m_value;
    base::Value m_dataList; // null until "range" or "setData" gives one
    base::Value m_selectedCode = base::Value::array();
    std::optional<std::string> m_postcode;
    std::weak_ptr<ui::View> m_pickerView;
    std::weak_ptr<QNTPickerContainerView> m_pickerContainerView;
};
