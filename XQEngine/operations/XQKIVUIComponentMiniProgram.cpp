// The mini-program interface methods of the interface operation object: the icon toast and the
// loading HUD, showModal and showActionSheet, the navigation and tab bars of a tab layout window,
// and font faces.

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQFont.h"
#include "XQEngine/elements/XQProgressIndicatorView.h"
#include "XQEngine/elements/XQProgressToast.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/operations/XQKIVUIComponentPlacement.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>

using Context = std::shared_ptr<XQModuleMethodContext>;
using namespace xqkivui;

namespace {

constexpr double iconFontSize = 40;

// One square shared by the spinner, the glyph and the remote picture, so the kinds of icon are
// interchangeable inside the box.
ui::Rect iconFrame()
{
    return { 0, 0, XQProgressToast::iconSide, XQProgressToast::iconSide };
}

// The animation is started here because callers receive a plain view, which gives them no way to
// start it.
std::shared_ptr<ui::View> spinner()
{
    auto indicator = XQProgressIndicatorView::create(iconFrame());
    indicator->startAnimating();
    return indicator;
}

// A white glyph of the engine's icon font.
std::shared_ptr<ui::View> iconGlyph(std::string_view type)
{
    auto label = ui::Label::create(iconFrame());
    label->setFont(QNTIconFont::iconFontWithSize(iconFontSize));
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::center);
    // A type the icon font does not know gives a label without text, not a null view.
    label->setText(QNTIconFont::iconCodeWithType(type).value_or(std::string()));
    return label;
}

// An image view that shows the picture at the address once it has loaded.
std::shared_ptr<ui::View> remoteImage(const std::string& address)
{
    auto imageView = ui::ImageView::create();
    imageView->setFrame(iconFrame());
    // An address that makes no URL still yields a view; it just stays without a picture.
    auto url = toRequestUrl(address);
    if (!url)
        return imageView;
    // The download must not keep the view alive. If the toast has meanwhile been given another
    // icon and this view is gone, lock returns null and the data is dropped.
    std::weak_ptr<ui::ImageView> weak = imageView;
    dataWithURL(*url, [weak](std::optional<std::vector<uint8_t>> data, const std::string&) {
        auto view = weak.lock();
        // A failed download brings no data, and the view stays blank.
        if (view && data)
            view->setImage(ui::Image::fromData(*data));
    });
    return imageView;
}

// Both outcomes carry the same {"status": ...} object; true travels as the result and false as the
// error, so the page's callback can test either.
void answerFont(const Context& context, bool registered)
{
    base::Value status { { "status", registered } };
    if (registered)
        context->callbackWithRet(std::move(status), std::nullopt, true);
    else
        context->callbackWithRet(std::nullopt, std::move(status), true);
}

} // namespace

// Puts either of the two boxes, toast or loading, in its place. boxPlacement chooses the container
// and the frame from the calling page and the mask flag; without a container the box is not shown.
void XQKIVUIComponentOperation::placeBox(
    const XQModuleMethodContext& context, XQProgressToast& toast, bool mask)
{
    auto [container, frame] = boxPlacement(context, mask, XQProgressToast::boxSide);
    if (!container)
        return;
    // The frame is set first so that the box appears at its final place.
    toast.setFrame(frame);
    toast.showInView(container);
}

void XQKIVUIComponentOperation::showToast(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    // One toast object is made on first use and reused, so a new call replaces the title, time and
    // icon of the toast before it instead of stacking a second one.
    if (!m_toastWX)
        m_toastWX = XQProgressToast::initWithFrame();
    m_toastWX->setTitle(stringValueForKey(param, "title", std::string()));
    // The page gives milliseconds and the toast takes seconds: 3000 becomes 3.
    m_toastWX->setDuration(numberValueForKey(param, "duration", base::NumberKind::Milliseconds, 1500) / 1000);

    std::string icon = stringValueForKey(param, "icon", "success");
    // A picture address wins over the icon name. Since the toast is reused, "none" has to clear
    // the icon explicitly; otherwise the one from the previous call would remain.
    if (auto image = stringValueForKey(param, "image"))
        m_toastWX->setIconView(remoteImage(*image));
    else if (icon == "success")
        m_toastWX->setIconView(iconGlyph("success_no_circle"));
    else if (icon == "error")
        m_toastWX->setIconView(iconGlyph("warn"));
    else if (icon == "loading")
        m_toastWX->setIconView(spinner());
    else if (icon == "none")
        m_toastWX->setIconView(nullptr);
    placeBox(*context, *m_toastWX, boolValueForKey(param, "mask", false));
}

// Only hides the toast; the object is kept for the next showToast. Before the first one there is
// nothing to hide.
void XQKIVUIComponentOperation::hideToast(const Context&)
{
    if (m_toastWX)
        m_toastWX->hide();
}

void XQKIVUIComponentOperation::showLoading(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    // Kept apart from the toast's object, so that showing or hiding a toast leaves a running
    // loading box and its title alone.
    if (!m_progressWX)
        m_progressWX = XQProgressToast::initWithFrame();
    m_progressWX->setTitle(stringValueForKey(param, "title", std::string()));
    m_progressWX->setIconView(spinner());
    // No duration is read from the page here: hideLoading is the call that takes this box down.
    m_progressWX->setDuration(0);
    placeBox(*context, *m_progressWX, boolValueForKey(param, "mask", false));
}

// Leaves the toast alone and keeps the box for reuse by the next showLoading.
void XQKIVUIComponentOperation::hideLoading(const Context&)
{
    if (m_progressWX)
        m_progressWX->hide();
}

void XQKIVUIComponentOperation::showModal(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    bool showCancel = boolValueForKey(param, "showCancel", true);
    std::vector<std::string> buttons;
    // The cancel button has to be added before the confirm button, because the handler below
    // recognises it by index 0.
    if (showCancel)
        buttons.push_back(stringValueForKey(param, "cancelText", engineLocalizedString("取消")));
    buttons.push_back(stringValueForKey(param, "confirmText", engineLocalizedString("确定")));
    // The handler holds the context, which keeps it alive until the user taps a button and the
    // answer can be sent.
    auto alert = XQAlertController::alertWithTitle(stringValueForKey(param, "title", std::string()),
        stringValueForKey(param, "content"), buttons,
        [context, showCancel](XQAlertController& shown, size_t index) {
            // Index 0 means cancel only when that button was added. With both buttons, 0 is cancel
            // and 1 is confirm; with showCancel false the confirm button itself is 0 and must
            // count as confirmed.
            bool cancelled = index == 0 && showCancel;
            // Only an editable modal has a field; for the others "content" is answered as an empty
            // text.
            const auto& fields = shown.textFields();
            context->callbackWithRet(
                base::Value { { "confirm", !cancelled }, { "cancel", cancelled },
                    { "content", fields.empty() ? std::string() : fields.front()->text() } },
                std::nullopt, true);
        });
    alert->takeInterfaceStyleOf(pageController(*context));
    // The field is added before the alert is shown, and the handler above reads it through the
    // alert it is passed, so the order of creating the handler and the field does not matter.
    if (boolValueForKey(param, "editable", false)) {
        std::string placeholder = stringValueForKey(param, "placeholderText", std::string());
        alert->addTextField([&placeholder](ui::AlertTextField& field) { field.setPlaceholder(placeholder); });
    }
    alert->show();
}

void XQKIVUIComponentOperation::showActionSheet(const Context& context)
{
    if (!context)
        return;
    // The window both hosts the sheet and gives the bounds it is built with, so it is needed
    // before anything else.
    auto window = applicationWindow();
    if (!window)
        return;
    const base::Value& param = context->param();
    // Stays empty when itemList is no array, which lets the sheet distinguish a missing list from
    // an empty one.
    std::optional<std::vector<std::string>> items;
    if (valueForKeyIsArray(param, "itemList")) {
        items = texts(stringArrayValueForKey(param, "itemList", base::Value::array()));
    }
    auto sheet = XQActionSheet::initWithTitle(stringValueForKey(param, "alertText"), {},
        engineLocalizedString("取消"), std::nullopt, items, window->bounds());
    // The cancel button follows the items. With three items the taps are 0, 1 and 2 and cancel is
    // 3; without items cancel is 0.
    const int64_t cancelIndex = static_cast<int64_t>(items ? items->size() : 0);
    // The index goes to the page counted from 0, unlike actionSheet, which counts from 1.
    // Cancelling is an error here, whereas actionSheet reports it as an ordinary button.
    sheet->setActionHandler([context, cancelIndex](int64_t index) {
        if (index >= cancelIndex)
            context->callbackWithRet(std::nullopt, base::Value { { "errMsg", "fail cancel" } }, true);
        else
            context->callbackWithRet(base::Value { { "tapIndex", index } }, std::nullopt, true);
    });
    // A text that cannot be read as a colour leaves the sheet's own text colour in place.
    auto color = XQColor::colorFromNSString(stringValueForKey(param, "itemColor", "#000"));
    if (color)
        sheet->setButtonTextColor(*color);
    // A pressed item keeps its colour at 0.7 opacity: red 1, 0, 0 becomes 1, 0, 0 with alpha 0.7.
    // Without a readable colour, black is used as the base.
    ui::Color pressed = color.value_or(ui::Color::black());
    sheet->setButtonHighlightTextColor(ui::Color(pressed.red(), pressed.green(), pressed.blue(), 0.7));
    // Keeps the cancel button black whatever itemColor says; it comes after the general text
    // colour so that it has the last word for this one button.
    sheet->setButtonTextColor(ui::Color::black(), static_cast<size_t>(cancelIndex));
    sheet->showInView(window);
}

namespace {

// The window the calling page is in now, when it is a tab layout window.
std::shared_ptr<XQTabLayoutController> tabLayoutOf(const XQModuleMethodContext& context)
{
    // The module, its page and the window may each be missing, and a window of another kind fails
    // the cast; all of these give null.
    auto module = context.module();
    auto page = module ? module->xqWebView() : nullptr;
    return page ? std::dynamic_pointer_cast<XQTabLayoutController>(page->viewController()) : nullptr;
}

// Runs the operation on the calling page's tab layout window and answers {}; an empty error
// outside one.
void onTabLayout(const Context& context, const std::function<void(XQTabLayoutController&)>& operation)
{
    if (!context)
        return;
    auto window = tabLayoutOf(*context);
    if (!window) {
        context->callbackWithRet(std::nullopt, base::Value::object(), true);
        return;
    }
    // The operation runs inside this call and is not stored, which is why the callers may capture
    // their context by reference. The answer follows it, so the window has been told of the change
    // by the time the page hears back.
    operation(*window);
    context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

} // namespace

// A missing title is passed on as an empty optional, not as an empty text, and the window decides
// what that means.
void XQKIVUIComponentOperation::setNavigationBarTitle(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.setNavigationBarTitle(stringValueForKey(context->param(), "title"));
    });
}

// The window receives the whole context and takes the parameters from it; the answer {} still
// comes from onTabLayout.
void XQKIVUIComponentOperation::setNavigationBarColor(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) { window.setNavigationBarColor(context); });
}

// Showing and hiding the indicator share one window method, told apart by the flag.
void XQKIVUIComponentOperation::showNavigationBarLoading(const Context& context)
{
    onTabLayout(context, [](XQTabLayoutController& window) { window.showNavigationBarLoading(true); });
}

void XQKIVUIComponentOperation::hideNavigationBarLoading(const Context& context)
{
    onTabLayout(context, [](XQTabLayoutController& window) { window.showNavigationBarLoading(false); });
}

// The window's flag means hide, so showing the bar passes false. The change is not animated unless
// the page asks for it.
void XQKIVUIComponentOperation::showTabBar(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.hideTabBar(false, boolValueForKey(context->param(), "animation", false));
    });
}

// The same window call as showTabBar with the hide flag set.
void XQKIVUIComponentOperation::hideTabBar(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.hideTabBar(true, boolValueForKey(context->param(), "animation", false));
    });
}

// As with setNavigationBarColor, the window reads the parameters from the context itself.
void XQKIVUIComponentOperation::setTabBarStyle(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) { window.setTabBarAttr(context); });
}

// Which item is meant is also left to the window, since nothing is taken out of the context here.
void XQKIVUIComponentOperation::setTabBarItem(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) { window.setTabBarItemAttr(context); });
}

// A missing index becomes -1, which is the position of no tab. The index is not checked against
// the number of tabs here, only passed on.
void XQKIVUIComponentOperation::showTabBarRedDot(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.showTabBarRedDot(true, integerValueForKey(context->param(), "index", -1));
    });
}

// The counterpart of showTabBarRedDot: same method and same index rule, with the flag false.
void XQKIVUIComponentOperation::hideTabBarRedDot(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.showTabBarRedDot(false, integerValueForKey(context->param(), "index", -1));
    });
}

// The text stays optional, so the window can tell a missing text from an empty one; a missing
// index is again -1.
void XQKIVUIComponentOperation::setTabBarBadge(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.setTabBarBadge(
            stringValueForKey(context->param(), "text"), integerValueForKey(context->param(), "index", -1));
    });
}

// Takes the same index as setTabBarBadge, with -1 for a missing one.
void XQKIVUIComponentOperation::removeTabBarBadge(const Context& context)
{
    onTabLayout(context, [&](XQTabLayoutController& window) {
        window.removeTabBarBadge(integerValueForKey(context->param(), "index", -1));
    });
}

// Resolves the source, loads its bytes and registers them under the family name. Every way out
// after the context test ends in answerFont, so the page learns of a failure in the same form as
// of success.
void XQKIVUIComponentOperation::loadFontFace(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto family = stringValueForKey(param, "family");
    auto source = stringValueForKey(param, "source");
    auto module = context->module();
    // The module is as necessary as the two texts, because it resolves the engine's scheme
    // addresses for the page's widget.
    if (!family || !source || !module) {
        answerFont(context, false);
        return;
    }
    // Two steps that can each fail: the scheme address becomes a path, and the path becomes a URL
    // that can be requested.
    auto path = module->getPathWithXQSchemeURL(*source);
    auto url = path ? toRequestUrl(*path) : std::nullopt;
    if (!url) {
        answerFont(context, false);
        return;
    }
    // Without the cache's early answer: one answer, from the file or the server.
    dataWithURL(*url, false,
        [context, family = *family](std::optional<std::vector<uint8_t>> data, const std::string&) {
            // The family is copied into the block because the local texts are gone by the time the
            // bytes arrive. The data test comes first, so registration is tried only when
            // something was loaded.
            answerFont(context, data && XQFont::registerFont(*data, family));
        });
}
