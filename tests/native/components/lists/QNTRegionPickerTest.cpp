/*
 * Checks the region picker, whose three wheels for province, city and district are filled from one
 * nested list, city.json. The tests look at the shape and codes of the shipped list, then open the
 * sheet on a page and compare what done reports with entries read straight from that list, and
 * finally use wheels without a page on a small list of their own. The loaded list is shared by all
 * region wheels, so the fixture resets it before and after each test. A label picks a row on its
 * level, and the rows of the next level are the children of that row.
 */
#include "native/components/lists/QNTPickerComponent.h"
#include "native/components/lists/QNTPickerContainerView.h"
#include "native/components/lists/QNTRegionPickerView.h"
#include "native/core/QNTFileManager.h"
#include "tests/native/components/ComponentPageTest.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ViewControllerPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <filesystem>
#include <string>

namespace {

// The window controller the region sheet covers.
using RegionPickerHostWindow = xqtest::ViewControllerPageWindow;

// The region list the engine bundle ships (made from the data package at build time).
base::Value shippedRegions()
{
    // A list that cannot be read gives a null value, which the callers' is_array checks turn into
    // a failure.
    auto text = base::FileUtils::readText(std::string(XQ_ENGINE_SCRIPTS_DIR) + "/native/city.json");
    return text ? base::parseJSON(text.value()) : base::Value();
}

class RegionPickerTest : public xqtest::ComponentPageTest {
protected:
    // A list loaded by an earlier test in the same process would otherwise be used here.
    RegionPickerTest() { QNTRegionPickerView::resetCityListForTesting(); }
    ~RegionPickerTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        // One test puts its own list in place, and it must not reach the tests that follow.
        QNTRegionPickerView::resetCityListForTesting();
    }
    // A page with the region picker "p" (its "change" and "cancel" recorded), in a window
    // controller that hosts the sheet.
    void loadRegionPicker(const std::string& extraAttributes = "")
    {
        // Builds a new widget, host and window on every call, so a test calls this once.
        std::string folder = m_directory.file("W1");
        xqtest::writeFiles(folder, { { "config.xml", xqtest::widgetConfigXML("W1", "Native", "") } });
        m_widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
        ASSERT_TRUE(m_widget);
        m_host = std::make_shared<RegionPickerHostWindow>();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        showPageInWindow(m_host, m_window, m_widget);
        // The extra attributes go straight after `style` inside the object literal, so they have
        // to start with a comma, as in ", value: [...]".
        loadBody("els.p = watch(document.createElement('picker', { id: 'p', mode: 'region', "
                 "style: 'width: 200px; height: 40px'"
            + extraAttributes + " }), ['change', 'cancel']);\nbody.appendChild(els.p);");
        frame();
    }
    void settle()
    {
        // Long enough for the sheet's slide and a wheel's turn to end before the test reads rows
        // or the picker's sheet.
        m_clock.advance(0.6);
        frame();
    }
    void tapAt(const ui::Point& point)
    {
        ui::TouchScript(m_window).tap(point).wait(0.05);
        settle();
    }
    std::shared_ptr<QNTPickerComponent> picker()
    {
        return std::dynamic_pointer_cast<QNTPickerComponent>(component("p"));
    }
    // Taps the picker and returns the wheel of the sheet that opened. Null means that no sheet
    // came up or that it holds another kind of wheel.
    std::shared_ptr<QNTRegionPickerView> openWheel()
    {
        tapAt(ui::TouchScript::centerOf(*component("p")->view()));
        auto sheet = picker()->pickerContainerView();
        return sheet ? std::dynamic_pointer_cast<QNTRegionPickerView>(sheet->pickerView()) : nullptr;
    }
    void pressDone()
    {
        // Item 3 of the toolbar is done. The sheet has to be open, as it is dereferenced
        // unchecked.
        auto button = picker()->pickerContainerView()->toolbar()->buttonForItemAtIndex(3);
        ASSERT_TRUE(button);
        tapAt(ui::TouchScript::centerOf(*button));
    }
    // Taps the row `rows` rows below the middle of a column of the wheel.
    void turn(ui::PickerView& wheel, size_t column, int rows)
    {
        // Steps of 44 points match the row height that a test below checks. Tapping a row brings
        // it to the middle, and its column then reports the new row.
        auto scroll = wheel.scrollViewForComponent(column);
        ui::Rect bounds = scroll->bounds();
        tapAt(ui::TouchScript::pointIn(*scroll, { bounds.midX(), bounds.midY() + 44.0 * rows }));
    }
    // The detail of the last recorded event.
    base::Value lastDetail()
    {
        // Entries are arrays of id, event name and detail, so index 2 is the detail. With nothing
        // recorded the result is null.
        base::Value recorded = eval("events");
        return recorded.empty() ? base::Value() : recorded.back()[2];
    }

    std::shared_ptr<RegionPickerHostWindow> m_host;
    std::shared_ptr<ui::Window> m_window;
};

// The labels (or codes) of the province at `p`, its city at `c` and that city's district at `d`.
base::Value regionPath(const base::Value& list, size_t p, size_t c, size_t d, const char* key)
{
    // Builds the expected `value` or `code` array from the list itself, with "label" or "value" as
    // the key, so the tests hold no region names. The indices are not checked and have to exist in
    // the list.
    const base::Value& province = list[p];
    const base::Value& city = province["children"][c];
    const base::Value& district = city["children"][d];
    return base::Value::array({ province[key], city[key], district[key] });
}

// Checks the list's structure: a province has a label, a code and cities, and the codes nest.
TEST_F(RegionPickerTest, TheShippedListHasProvincesCitiesAndDistrictsWithCodes)
{
    base::Value list = shippedRegions();
    ASSERT_TRUE(list.is_array());
    ASSERT_GE(list.size(), 31u);
    size_t districts = 0;
    for (const auto& province : list) {
        ASSERT_TRUE(province["label"].is_string() && province["value"].is_string()) << province.dump();
        ASSERT_TRUE(province["children"].is_array()) << province["label"];
        for (const auto& city : province["children"]) {
            ASSERT_TRUE(city["label"].is_string() && city["value"].is_string()) << city.dump();
            // A city shares the first two digits of its province's code, and a district the first
            // four of its city's: 110000, 110100, 110101.
            EXPECT_EQ(city["value"].get<std::string>().substr(0, 2), province["value"].get<std::string>().substr(0, 2));
            for (const auto& district : city["children"]) {
                EXPECT_EQ(district["value"].get<std::string>().substr(0, 4), city["value"].get<std::string>().substr(0, 4));
                ++districts;
            }
        }
    }
    // A lower limit rather than an exact count, so small changes to the list do not fail the test,
    // but a list that lost a level does.
    EXPECT_GT(districts, 2500u);
    EXPECT_EQ(regionPath(list, 0, 0, 0, "value"), base::Value::array({ "110000", "110100", "110101" }));
}

// With no value, done reports the first province, its first city and that city's first district,
// their codes and an empty postcode.
TEST_F(RegionPickerTest, DoneWithoutMovingReportsTheFirstRegionsNamesAndCodes)
{
    base::Value list = shippedRegions();
    ASSERT_TRUE(list.is_array() && !list.empty());
    loadRegionPicker();
    auto wheel = openWheel();
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->numberOfComponents(), 3u);
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), list.size());
    EXPECT_EQ(wheel->numberOfRowsInComponent(1), list[0]["children"].size());
    EXPECT_EQ(wheel->titleForRow(0, 2), list[0]["children"][0]["children"][0]["label"].get<std::string>());
    // The step used by turn() relies on this height.
    EXPECT_EQ(wheel->rowSizeForComponent(0).height, 44);
    pressDone();
    base::Value detail = lastDetail();
    EXPECT_EQ(detail["value"], regionPath(list, 0, 0, 0, "label"));
    EXPECT_EQ(detail["code"], regionPath(list, 0, 0, 0, "value"));
    EXPECT_EQ(detail["postcode"], "");
    // The component still has the codes after the sheet has closed.
    EXPECT_EQ(picker()->selectedCode(), regionPath(list, 0, 0, 0, "value"));
}

// A value of three labels opens the wheel on them; turning the province resets city and district
// to their first rows, and done reports the new names and codes.
TEST_F(RegionPickerTest, AGivenValueOpensOnItAndANewProvinceResetsTheColumnsToItsRight)
{
    base::Value list = shippedRegions();
    // The test goes as far as province 19, so the list needs more than the 20 entries up to it.
    ASSERT_TRUE(list.is_array() && list.size() > 20);
    base::Value given = regionPath(list, 18, 2, 3, "label");
    // The dumped JSON array is also a valid JavaScript literal.
    loadRegionPicker(", value: " + given.dump());
    auto wheel = openWheel();
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->selectedRowInComponent(0), 18);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 2);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 3);
    EXPECT_EQ(wheel->selectedValue(), given);

    // One row down from 18 is province 19. City 2 and district 3 belonged to the old province, so
    // both go back to row 0, and the city column now has the new province's rows.
    turn(*wheel, 0, 1);
    EXPECT_EQ(wheel->selectedRowInComponent(0), 19);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 0);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 0);
    EXPECT_EQ(wheel->numberOfRowsInComponent(1), list[19]["children"].size());
    // A new city resets the district alone; the province stays. The district then moves from row 0
    // to row 2, which gives the path 19, 1, 2.
    turn(*wheel, 1, 1);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 1);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 0);
    turn(*wheel, 2, 2);
    pressDone();
    base::Value detail = lastDetail();
    EXPECT_EQ(detail["value"], regionPath(list, 19, 1, 2, "label"));
    EXPECT_EQ(detail["code"], regionPath(list, 19, 1, 2, "value"));
}

// Selecting by names, on a list of the test's own.
TEST_F(RegionPickerTest, SelectingByNamesTakesEachLevelsFirstMatch)
{
    std::string native = m_sandbox.bundlePath() + "/Engine.bundle/native";
    // remove() deletes a link itself and not its target, and throws on a directory that still has
    // files in it. An empty directory then takes its place, so no list is found at first.
    std::filesystem::remove(native);
    std::filesystem::create_directories(native);
    // Both are reset after the directory has changed, so the wheels created below look for the
    // list afresh.
    QNTFileManager::defaultManager()->resetForTesting();
    QNTRegionPickerView::resetCityListForTesting();

    // No list: empty columns, three empty texts.
    auto empty = QNTRegionPickerView::create();
    EXPECT_EQ(empty->numberOfRowsInComponent(0), 0u);
    EXPECT_EQ(empty->selectedValue(), base::Value::array({ "", "", "" }));
    EXPECT_EQ(empty->selectedCode(), base::Value::array({ "", "", "" }));
    ASSERT_TRUE(base::FileUtils::writeAtomically(native + "/city.json", "[not json"));
    // Text that is no JSON counts as an empty list. The next file is written without another reset
    // and is still found, so a failed read is not kept as the shared list.
    EXPECT_EQ(QNTRegionPickerView::create()->dataArray(), base::Value::array()) << "unreadable";

    ASSERT_TRUE(base::FileUtils::writeAtomically(native + "/city.json", R"([
        {"label": "A", "value": "10", "children": [
            {"label": "A1", "value": "1001", "children": [{"label": "A1a", "value": "100101"},
                                                          {"label": "A1b", "value": "100102"}]},
            {"label": "A2", "value": "1002", "children": [{"label": "A2a", "value": "100201"},
                                                          {"label": "A2b", "value": "100202"}]}]},
        {"label": "B", "value": "20", "children": [
            {"label": "B1", "value": "2001", "children": [{"label": "B1a", "value": "200101"},
                                                          {"label": "B1b", "value": "200102"},
                                                          {"label": "B1a", "value": "200103"}]},
            {"label": "B2", "value": "2002"}]},
        {"label": "C", "value": "30"}])"));
    // All three are JSON texts: the labels asked for, then the labels and the codes the wheel
    // should end on.
    struct Case {
        const char* labels;
        const char* values;
        const char* codes;
    } cases[] = {
        { R"(["B", "B1", "B1b"])", R"(["B","B1","B1b"])", R"(["20","2001","200102"])" },
        { R"(["B", "B1", "B1a"])", R"(["B","B1","B1a"])", R"(["20","2001","200101"])" },
        { R"(["A", "A2", "none"])", R"(["A","A2","A2a"])", R"(["10","1002","100201"])" },
        { R"(["none", "A2", "A2b"])", R"(["A","A2","A2b"])", R"(["10","1002","100202"])" },
        { R"(["B", "B2", "x"])", R"(["B","B2",""])", R"(["20","2002",""])" },
        { R"(["C", "", ""])", R"(["C","",""])", R"(["30","",""])" },
        { R"(["B", "B1"])", R"(["A","A1","A1a"])", R"(["10","1001","100101"])" },
        { R"("B")", R"(["A","A1","A1a"])", R"(["10","1001","100101"])" },
    };
    // A label without a match takes the first row of its level, and the search goes on below it:
    // "none", "A2", "A2b" ends on A, A2, A2b. Of the two districts named "B1a" the first wins,
    // with code 200101 and not 200103. Levels without entries give empty texts. Two labels, or a
    // plain text instead of an array, change nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels);
        // A fresh wheel starts on the first rows, so no case depends on the one before it.
        auto wheel = QNTRegionPickerView::create();
        wheel->setSelectedValue(base::Value::parse(c.labels));
        EXPECT_EQ(wheel->selectedValue(), base::Value::parse(c.values));
        EXPECT_EQ(wheel->selectedCode(), base::Value::parse(c.codes));
        // The wheel itself has no postcode; the empty text appears in the event's detail.
        EXPECT_FALSE(wheel->postcode());
    }
    auto wheel = QNTRegionPickerView::create();
    wheel->setSelectedValue(base::Value::parse(R"(["B", "B2", ""])"));
    EXPECT_EQ(wheel->selectedRowInComponent(1), 1);
    EXPECT_EQ(wheel->numberOfRowsInComponent(2), 0u) << "a city without districts";
    // A column without rows has no selection, hence -1, while the selected value gives an empty
    // text for it.
    EXPECT_EQ(wheel->selectedRowInComponent(2), -1);
}

} // namespace
