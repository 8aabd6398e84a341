/*
 * Opens a sheet of wheels when the page's picker element is tapped, keeps the choice in m_value
 * and reports it to the page and to forms. The mode read at load decides the kind of picker, the
 * shape of m_value and the way a finished choice is read back. A tap builds a fresh picker from
 * m_value and the attributes, and the sheet's done block turns the picker's state into a new
 * m_value before "change" fires. While the picker is alive, new range data and selections from the
 * page are passed on to it through a weak reference. Dates and times travel as local-time texts,
 * which the helpers at the top parse strictly.
 */
#include "native/components/lists/QNTPickerComponent.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTDatePickerView.h"
#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTPickerContainerView.h"
#include "native/components/lists/QNTPickerRegion.h"
#include "native/components/lists/QNTPickerView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/css/QNTStyleCascade.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

XQ_REGISTER_CLASS(QNTPickerComponent, QNTComponent)
{
    // A call without a method context arrives as a null pointer, which jsmethod_setData checks
    // for.
    cls.instanceMethod("jsmethod_setData:", [](QNTPickerComponent& self, XQValue argument) {
        self.jsmethod_setData(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("picker", QNTPickerComponent);

namespace {

// Holds the one factory that the setter and the maker below share. As a function-local static it
// is built on first use, so it can be set during static initialisation of another source file.
QNTPickerRegionViewFactory& qntPickerRegionFactory()
{
    static QNTPickerRegionViewFactory factory;
    return factory;
}

// The digits of a text as a number; none when the text is empty, longer than `maxDigits` or holds
// anything else.
std::optional<int> qntPickerNumber(std::string_view text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    // With the limits used here, at most five digits, the value cannot overflow an int. "07" gives
    // 0, then 0 * 10 + 7 = 7.
    int value = 0;
    for (char c : text) {
        // isdigit is undefined for negative values other than EOF, so a char of a non-ASCII text
        // has to be cast first.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Gives one part more than there are separators, empty parts included: "10:30" gives "10" and
// "30", "5--1" gives "5", "" and "1", and an empty text gives one empty part. Callers can
// therefore check the format by the count alone. The parts are views into the text, which must
// outlive them.
std::vector<std::string_view> qntPickerSplit(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Seconds since the epoch of a local calendar time. std::tm counts years from 1900 and months from
// 0, so March 2024 becomes 124 and 2.
double qntPickerLocalDate(int year, int month, int day, int hour, int minute)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A negative flag makes mktime work out whether daylight saving applies on that day; a fixed 0
    // would shift summer times by the saving.
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

// "yyyy-MM-dd" as the local midnight of that day; none for any other text.
std::optional<double> qntPickerReadDate(const std::string& text)
{
    auto parts = qntPickerSplit(text, '-');
    if (parts.size() != 3)
        return std::nullopt;
    auto year = qntPickerNumber(parts[0], 5);
    auto month = qntPickerNumber(parts[1], 2);
    auto day = qntPickerNumber(parts[2], 2);
    // The order matters: the month is known to be 1 to 12 before daysInMonth is asked about it. A
    // day past the end of its month is refused here, where mktime would carry it into the next
    // month.
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1
        || *day > QNTDatePickerView::daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    return qntPickerLocalDate(*year, *month, *day, 0, 0);
}

// "HH:mm" as that time of the formatter's default day (1 January 2000, local); none otherwise.
std::optional<double> qntPickerReadTime(const std::string& text)
{
    auto parts = qntPickerSplit(text, ':');
    if (parts.size() != 2)
        return std::nullopt;
    auto hour = qntPickerNumber(parts[0], 2);
    auto minute = qntPickerNumber(parts[1], 2);
    // "23:59" is the last time accepted and "24:00" is refused. A single digit passes too, so
    // "9:5" reads as five past nine.
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return std::nullopt;
    return qntPickerLocalDate(2000, 1, 1, *hour, *minute);
}

// The current time of day on the formatter's default day, where the time bounds lie.
double qntPickerTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    localtime_r(&now, &parts);
    return qntPickerLocalDate(2000, 1, 1, parts.tm_hour, parts.tm_min);
}

std::string qntPickerTwoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The default selection of a multi-column picker, row 0 for each column: three columns give [0, 0,
// 0]. Data that is not an array gives an empty selection.
base::Value qntPickerZeros(const base::Value& dataList)
{
    base::Value zeros = base::Value::array();
    size_t count = dataList.is_array() ? dataList.size() : 0;
    for (size_t i = 0; i < count; ++i)
        zeros.push_back(0);
    return zeros;
}

// The region value while nothing is chosen; it keeps three entries, so the value has the same
// shape before and after a choice.
base::Value qntPickerEmptyRegion()
{
    return base::Value::array({ "", "", "" });
}

} // namespace

// Replaces the factory used by later openings; an empty one leaves region pickers without a view,
// and a tap on them then does nothing.
void QNTPickerSetRegionViewFactory(QNTPickerRegionViewFactory factory)
{
    qntPickerRegionFactory() = std::move(factory);
}

std::shared_ptr<ui::View> QNTPickerMakeRegionView()
{
    const auto& factory = qntPickerRegionFactory();
    return factory ? factory() : nullptr;
}

void QNTPickerComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    // The tap handler holds the component weakly, so it does not keep it alive and does nothing
    // once it is gone.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    view()->addGestureRecognizer(ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer&) {
        if (auto self = std::static_pointer_cast<QNTPickerComponent>(weakSelf.lock()))
            self->onTap();
    }));
    // The mode is compared in lower case, so "multiSelector" works, and a missing or unknown mode
    // means Selector. setAttribute does not look at "mode", so a later change of that attribute
    // leaves m_mode as it is.
    std::string mode = attributeText("mode").value_or("");
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
    if (mode == "multiselector")
        m_mode = MultiSelector;
    else if (mode == "time")
        m_mode = Time;
    else if (mode == "date")
        m_mode = Date;
    else if (mode == "region")
        m_mode = Region;
    else
        m_mode = Selector;
}

std::optional<std::string> QNTPickerComponent::attributeText(const char* name) const
{
    return qntAttributeText(attributes(), name);
}

// "range" is handled before "value", so when both change at once an open picker has its new rows
// before the new selection is applied. A value whose kind does not fit the mode is ignored and the
// old one stays.
void QNTPickerComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (const base::Value* range = objectForKey(changed, "range"); range && range->is_array())
        setData(*range);
    if (const base::Value* value = objectForKey(changed, "value")) {
        switch (m_mode) {
        case Selector:
            if (value->is_number() || value->is_string()) {
                m_value = *value;
                selectInOpenPicker(base::Value::array({ *value }));
            }
            break;
        case MultiSelector:
        case Region:
            if (value->is_array()) {
                m_value = *value;
                selectInOpenPicker(*value);
            }
            break;
        case Time:
        case Date:
            // A new time or date only shows at the next opening; a picker already on screen is not
            // moved.
            if (value->is_string())
                m_value = *value;
            break;
        default:
            break;
        }
    }
    // Without "disabled" among the changes, both interaction and style state stay as they are.
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        view()->setUserInteractionEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
}

// Keeps the data for later openings and refreshes a picker that is still alive. A selector's flat
// list is wrapped as the single column of the picker: ["a", "b"] becomes [["a", "b"]].
// Multi-column data already is a list of columns.
void QNTPickerComponent::setData(const base::Value& data)
{
    m_dataList = data;
    auto picker = std::dynamic_pointer_cast<QNTPickerView>(m_pickerView.lock());
    if (!picker)
        return;
    if (m_mode == Selector)
        picker->setDataArray(base::Value::array({ m_dataList }));
    else if (m_mode == MultiSelector)
        picker->setDataArray(m_dataList);
}

void QNTPickerComponent::jsmethod_setData(const std::shared_ptr<QNTMethodContext>& context)
{
    if (!context || !context->param())
        return;
    if (const base::Value* data = objectForKey(*context->param(), "data"); data && data->is_array())
        setData(*data);
}

// Takes one entry per column, so a selector's single value has to be wrapped in an array by the
// caller. The picker's actual type decides who receives it; time and date pickers match neither
// and are left alone.
void QNTPickerComponent::selectInOpenPicker(const base::Value& selection)
{
    auto view = m_pickerView.lock();
    if (!view)
        return;
    if (auto picker = std::dynamic_pointer_cast<QNTPickerView>(view))
        picker->setSelectedValue(selection);
    else if (auto region = dynamic_cast<QNTPickerRegionView*>(view.get()))
        region->setSelectedValue(selection);
}

// Prefers the navigation controller around the page's controller as presenter of the sheet. Null,
// when the page has no view controller, makes a tap do nothing.
std::shared_ptr<ui::ViewController> QNTPickerComponent::hostViewController() const
{
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(viewController());
    if (!controller)
        return nullptr;
    if (auto navigation = controller->navigationController())
        return navigation;
    return controller;
}

// Builds the view for the current mode, set to m_value; null means there is nothing to show.
std::shared_ptr<ui::View> QNTPickerComponent::makePickerView()
{
    auto dataKey = attributeText("range-key");
    if (!dataKey)
        dataKey = attributeText("dataKey");
    switch (m_mode) {
    case Selector:
    case MultiSelector: {
        // The default is stored, not just shown, so formValue returns it from the first opening
        // on.
        if (!m_value)
            m_value = m_mode == Selector ? base::Value(0) : qntPickerZeros(m_dataList);
        auto picker = QNTPickerView::create();
        picker->setDataKey(dataKey);
        if (m_mode == Selector) {
            if (m_dataList.is_array())
                picker->setDataArray(base::Value::array({ m_dataList }));
            picker->setSelectedValue(base::Value::array({ *m_value }));
        } else {
            picker->setDataArray(m_dataList);
            picker->setSelectedValue(*m_value);
            std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
            // Reports a wheel movement while the sheet is still open, without touching m_value:
            // the second column moved to its fifth row gives column 1 and value 4.
            picker->setComponentChangedBlock([weakSelf](size_t column, size_t row) {
                auto self = weakSelf.lock();
                if (self && qntListensTo(*self, "columnchange"))
                    self->fireEvent("columnchange",
                        std::optional<base::Value>(base::Value { { "column", column }, { "value", row } }));
            });
        }
        return picker;
    }
    case Time: {
        auto picker = ui::DatePicker::create();
        picker->setDatePickerMode(ui::DatePickerMode::Time);
        // Without a readable value the wheel opens on now, on the bounds' day: compared with the
        // bounds, today's date would always lie past them.
        std::optional<double> time;
        if (m_value && m_value->is_string())
            time = qntPickerReadTime(m_value->get<std::string>());
        picker->setDate(time.value_or(qntPickerTimeNow()));
        // Bounds are read onto 1 January 2000 like the wheel's own time, so only the time of day
        // counts in the comparison. An unreadable bound is passed on as none.
        if (auto start = attributeText("start"); start && !start->empty())
            picker->setMinimumDate(qntPickerReadTime(*start));
        if (auto end = attributeText("end"); end && !end->empty())
            picker->setMaximumDate(qntPickerReadTime(*end));
        return picker;
    }
    case Date: {
        auto picker = QNTDatePickerView::create();
        std::string fields = attributeText("fields").value_or("");
        // The same "fields" attribute decides in done() how much of the date is written, so both
        // places must agree on its values.
        picker->setMode(fields == "year" ? 2 : fields == "month" ? 1 : 0);
        if (m_value && m_value->is_string()) {
            if (auto date = qntPickerReadDate(m_value->get<std::string>()))
                picker->setDate(date);
        }
        if (auto start = attributeText("start"); start && !start->empty())
            picker->setMinimumDate(qntPickerReadDate(*start));
        if (auto end = attributeText("end"); end && !end->empty())
            picker->setMaximumDate(qntPickerReadDate(*end));
        return picker;
    }
    case Region: {
        if (!m_value)
            m_value = qntPickerEmptyRegion();
        auto view = QNTPickerMakeRegionView();
        // The made view must also implement QNTPickerRegionView, as the selection goes in and the
        // result comes out through it; any other view is dropped.
        if (auto region = dynamic_cast<QNTPickerRegionView*>(view.get()))
            region->setSelectedValue(*m_value);
        else
            view.reset();
        return view;
    }
    default:
        return nullptr;
    }
}

void QNTPickerComponent::onTap()
{
    auto host = hostViewController();
    if (!host)
        return;
    auto picker = makePickerView();
    if (!picker)
        return;
    // Held weakly: once the picker is released, setData and selectInOpenPicker find nothing to
    // update.
    m_pickerView = picker;
    auto sheet = QNTPickerContainerView::create();
    m_pickerContainerView = sheet;
    sheet->setPickerView(picker);
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    // Cancelling only fires the event; m_value is not changed.
    sheet->setCancelBlock([weakSelf] {
        auto self = weakSelf.lock();
        if (self && qntListensTo(*self, "cancel"))
            self->fireEvent("cancel", std::optional<base::Value>(base::Value::object()));
    });
    sheet->setDoneBlock([weakSelf](const std::shared_ptr<ui::View>& view) {
        if (auto self = std::static_pointer_cast<QNTPickerComponent>(weakSelf.lock()))
            self->done(view);
    });
    sheet->showInViewController(*host);
}

// Reads the choice back according to the mode, stores it, then fires "change". In the time, date
// and region modes a view of another type leaves the value alone and fires nothing.
void QNTPickerComponent::done(const std::shared_ptr<ui::View>& view)
{
    switch (m_mode) {
    case Selector: {
        auto picker = std::dynamic_pointer_cast<QNTPickerView>(view);
        std::ptrdiff_t row = picker ? picker->selectedRowInComponent(0) : -1;
        // No selected row is reported as -1, which becomes row 0.
        m_value = base::Value(std::max<std::ptrdiff_t>(row, 0));
        break;
    }
    case MultiSelector: {
        auto picker = std::dynamic_pointer_cast<QNTPickerView>(view);
        base::Value rows = base::Value::array();
        size_t columns = picker ? picker->numberOfComponents() : 0;
        for (size_t column = 0; column < columns; ++column)
            rows.push_back(picker->selectedRowInComponent(column));
        m_value = rows;
        break;
    }
    case Time: {
        auto picker = std::dynamic_pointer_cast<ui::DatePicker>(view);
        if (!picker)
            return;
        // floor rounds down for moments before 1970 as well, where a plain cast would round
        // towards zero: -0.5 becomes -1, not 0.
        std::time_t seconds = static_cast<std::time_t>(std::floor(picker->date()));
        std::tm parts {};
        localtime_r(&seconds, &parts);
        m_value = base::Value(qntPickerTwoDigits(parts.tm_hour) + ":" + qntPickerTwoDigits(parts.tm_min));
        break;
    }
    case Date: {
        auto picker = std::dynamic_pointer_cast<QNTDatePickerView>(view);
        if (!picker)
            return;
        std::string fields = attributeText("fields").value_or("");
        // For 7 March 2024 the text is "2024" with fields "year", "2024-03" with "month" and
        // "2024-03-07" otherwise.
        std::string text = std::to_string(picker->year());
        if (fields != "year")
            text += "-" + qntPickerTwoDigits(picker->month());
        if (fields != "year" && fields != "month")
            text += "-" + qntPickerTwoDigits(picker->day());
        m_value = base::Value(text);
        break;
    }
    case Region: {
        auto* region = dynamic_cast<QNTPickerRegionView*>(view.get());
        if (!region)
            return;
        // The codes and the postcode are stored beside the value because fireChange sends them
        // along in region mode.
        m_value = region->selectedValue();
        m_selectedCode = region->selectedCode();
        m_postcode = region->postcode();
        break;
    }
    default:
        return;
    }
    fireChange();
}

// In region mode the detail keeps its shape even when parts are absent: empty arrays for value and
// code, an empty text for the postcode. In other modes a missing value is sent as null.
void QNTPickerComponent::fireChange()
{
    if (!qntListensTo(*this, "change"))
        return;
    base::Value detail = base::Value::object();
    if (m_mode == Region) {
        detail["value"] = m_value && m_value->is_array() ? *m_value : base::Value::array();
        detail["code"] = m_selectedCode.is_array() ? m_selectedCode : base::Value::array();
        detail["postcode"] = m_postcode.value_or("");
    } else {
        detail["value"] = m_value.value_or(base::Value());
    }
    fireEvent("change", std::optional<base::Value>(detail));
}

std::optional<std::string> QNTPickerComponent::formName() const
{
    return qntAttributeText(attributes(), "name");
}

// Nothing until a value was set, chosen or defaulted; for indexed modes this is the row number,
// not the row's content.
std::optional<base::Value> QNTPickerComponent::formValue() const
{
    return m_value;
}

// The indexed and region modes return to their defaults, move an open picker there and fire
// "change". Time and date drop their value without an event, so the next time wheel opens on the
// current time.
void QNTPickerComponent::resetValue()
{
    switch (m_mode) {
    case Selector:
        m_value = base::Value(0);
        selectInOpenPicker(base::Value::array({ 0 }));
        fireChange();
        break;
    case MultiSelector:
        m_value = qntPickerZeros(m_dataList);
        selectInOpenPicker(*m_value);
        fireChange();
        break;
    case Time:
    case Date:
        m_value.reset();
        break;
    case Region:
        m_value = qntPickerEmptyRegion();
        selectInOpenPicker(*m_value);
        fireChange();
        break;
    default:
        break;
    }
}
