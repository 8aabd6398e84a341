// The navigation-bar side of the tab layout window: its "navigationBar" attributes, the bar
// buttons, the title, colour and loading indicator, and the back, close and bar-button taps.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQBarFont.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "XQEngine/windows/XQNavigationBar.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQTabLayoutPages.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

using namespace XQTabLayoutPages;

// Attributes ----------------------------------------------------------------------------------------------

void XQTabLayoutController::setNavigationBarAttribute(
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    // Anything that is not a dictionary is dropped here, before the stored attributes or the bar
    // are touched.
    if (!attributes.is_object())
        return;
    // The stored dictionary collects the keys of successive calls, while the steps below read only
    // the new attributes, so a key given earlier is not applied again.
    mergeDictionary(m_navigationBar, attributes);
    auto bar = customNavigationBar();
    // On the first setup the height and the blur are written even when their keys are missing, so
    // the bar starts from defaultNavigationBarHeight and no blur. On later calls a missing key
    // leaves the bar as it is.
    bool firstSetup = !haveSetupAttribute();

    if (objectForKey(attributes, "height") || firstSetup) {
        // A negative height is ignored (read as a coordinate to tell it from 0).
        int64_t height = integerValueForKey(attributes, "height", base::NumberKind::Coordinate,
            static_cast<int64_t>(defaultNavigationBarHeight));
        if (height >= 0) {
            bar->setHeight(static_cast<double>(height));
            updateWindowConstraints();
        }
    }
    if (auto background = stringValueForKey(attributes, "background")) {
        // A colour is tried first and a file path only when the text is no valid colour. A path
        // that gives no file or no image leaves the old background in place.
        if (XQColor::isValidColor(*background)) {
            if (auto color = XQColor::colorFromNSString(*background))
                bar->setBackground(*color);
        } else if (auto path = XQBarImageLoader::filePathForPath(*background, baseUrl, widget())) {
            if (auto image = XQBarImageLoader::imageWithContentsOfFile(*path))
                bar->setBackground(image);
        }
    }
    if (auto shadow = stringValueForKey(attributes, "shadow"))
        bar->setShadow(XQColor::colorFromNSString(*shadow));
    if (objectForKey(attributes, "blurEffect") || firstSetup)
        bar->setBlurEffectEnabled(boolValueForKey(attributes, "blurEffect", false));
    if (auto text = stringValueForKey(attributes, "color")) {
        if (auto color = XQColor::colorFromNSString(*text))
            bar->setColor(*color);
    }
    if (auto text = stringValueForKey(attributes, "tintColor")) {
        if (auto color = XQColor::colorFromNSString(*text))
            bar->setTintColor(*color);
    }
    if (auto font = XQBarFont::updateFont(bar->font(), attributes))
        bar->setFont(font);
    if (objectForKey(attributes, "hideBackButton"))
        bar->setHidesBackButton(boolValueForKey(attributes, "hideBackButton", false));

    // The custom button runs the same backButtonAction as any other back tap, so pages can still
    // take the tap. Anything but a dictionary leaves the current back button alone.
    const base::Value* backButton = objectForKey(attributes, "backButton");
    if (backButton && backButton->is_object()) {
        bar->setBackBarButtonItem(makeBarButton(
            *backButton, baseUrl, [](XQTabLayoutController& window) { window.backButtonAction(); }));
        bar->setCustomBackButton(true);
    }
    // Only the flag changes here. The button itself is made by addCloseButtonIfNeeded, which reads
    // the flag after the main page has gone back in its history.
    if (objectForKey(attributes, "showCloseButton"))
        m_showCloseButton = boolValueForKey(attributes, "showCloseButton", false);
    // An array replaces the whole set of buttons on that side, so an empty array hands the bar an
    // empty list. A missing key or another type keeps the present buttons.
    const base::Value* left = objectForKey(attributes, "leftButtons");
    if (left && left->is_array())
        bar->setLeftBarButtonItems(makeBarButtons(*left, baseUrl, true));
    const base::Value* right = objectForKey(attributes, "rightButtons");
    if (right && right->is_array())
        bar->setRightBarButtonItems(makeBarButtons(*right, baseUrl, false));
}

void XQTabLayoutController::setNavBarAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The calling page's URL serves as the base against which image and icon paths in the
    // parameters are resolved.
    if (context)
        setNavigationBarAttribute(context->param(), callingPageURL(context));
}

base::Value XQTabLayoutController::getNavBarAttr(const std::shared_ptr<XQModuleMethodContext>&) const
{
    // The lookup through the extension gives null when no bar was stored, and the height is then
    // answered as 0.0. "hidden" comes from the window's own flag, not from the bar.
    auto bar = XQViewControllerExtension::customNavigationBar(*this);
    return { { "hidden", hideNavigationBar() }, { "height", bar ? bar->height() : 0.0 } };
}

void XQTabLayoutController::setNavigationBarTitle(const std::optional<std::string>& title)
{
    customNavigationBar()->setTitle(title);
}

void XQTabLayoutController::showNavigationBarLoading(bool show)
{
    customNavigationBar()->setShowLoading(show);
}

// Reads all parameters up front, then changes the bar and perhaps the status bar inside one
// animation block. A missing colour leaves that part unchanged.
void XQTabLayoutController::setNavigationBarColor(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto front = stringValueForKey(param, "frontColor");
    auto background = stringValueForKey(param, "backgroundColor");
    base::Value animation = dictValueForKey(param, "animation", base::Value::object());
    // The script gives milliseconds and the animation takes seconds: 300 becomes 0.3. Without
    // "animation" the empty dictionary gives a duration of 0 and the linear curve.
    double duration = numberValueForKey(animation, "duration", base::NumberKind::Milliseconds, 0) / 1000.0;
    std::string timing = stringValueForKey(animation, "timingFunc", "");
    ui::AnimationOptions options;
    options.curve = timing == "easeIn" ? ui::AnimationCurve::EaseIn
        : timing == "easeOut"          ? ui::AnimationCurve::EaseOut
        : timing == "easeInOut"        ? ui::AnimationCurve::EaseInOut
                                       : ui::AnimationCurve::Linear;
    // The block holds the window weakly and the two texts by value, so it neither prolongs the
    // window's life nor depends on the context; if the window is gone, nothing happens.
    std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
    ui::View::animate(duration, 0, options, [weakSelf, front, background] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto bar = self->customNavigationBar();
        if (front) {
            if (auto color = XQColor::colorFromNSString(*front))
                bar->setColor(*color);
            // The status bar text is set to contrast in step with the bar: a black front asks for
            // dark content, a white one for light. Only these four exact spellings count; any
            // other front colour leaves the status bar style as it was.
            if (*front == "#000" || *front == "#000000")
                self->setStatusBarStyle(ui::StatusBarStyle::DarkContent);
            else if (*front == "#fff" || *front == "#ffffff")
                self->setStatusBarStyle(ui::StatusBarStyle::LightContent);
        }
        if (background) {
            if (auto color = XQColor::colorFromNSString(*background))
                bar->setBackground(*color);
        }
    });
}

// Buttons -------------------------------------------------------------------------------------------------

std::shared_ptr<ui::Button> XQTabLayoutController::makeBarButton(const base::Value& entry,
    const std::optional<std::string>& baseUrl, std::function<void(XQTabLayoutController&)> action)
{
    // Builds the button with its text at once and adds the icon when the loader delivers it. The
    // caller gets a usable button either way, and a failed path lookup simply leaves it without an
    // icon.
    auto button = ui::Button::create(ui::ButtonType::System);
    if (auto text = stringValueForKey(entry, "text"))
        button->setTitle(*text);
    // With no current font to start from, updateFont may return none, and the system font at the
    // default button size is used instead.
    auto font = XQBarFont::updateFont(nullptr, entry);
    button->titleLabel()->setFont(font ? font : ui::Font::systemFont(defaultButtonFontSize));
    button->sizeToFit();
    if (auto text = stringValueForKey(entry, "color")) {
        if (auto color = XQColor::colorFromNSString(*text))
            button->setTitleColor(*color);
    }
    // The bar holds the button and the button holds this action, so a strong pointer to the window
    // here would let a button keep its window alive.
    std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
    button->addTarget(
        [weakSelf, action = std::move(action)](ui::Control&) {
            if (auto self = weakSelf.lock())
                action(*self);
        },
        ui::ControlEventTouchUpInside);
    if (auto path = stringValueForKey(entry, "iconPath")) {
        double scale
            = numberValueForKey(entry, "scale", base::NumberKind::Scale, XQBarImageLoader::defaultIconScale);
        if (auto url = XQBarImageLoader::requestURLForPath(*path, baseUrl, widget())) {
            XQBarImageLoader::loadImageWithURL(
                button, *url, scale, [weakSelf](ui::Button& loaded, const std::shared_ptr<ui::Image>& image) {
                    // AlwaysOriginal keeps the icon's own colours instead of painting it in the
                    // tint colour.
                    loaded.setImage(
                        ui::Image::withRenderingMode(image, ui::ImageRenderingMode::AlwaysOriginal));
                    // The button was sized for its text alone, so it must be measured again with
                    // the image before the bar lays out its buttons anew.
                    loaded.sizeToFit();
                    if (auto self = weakSelf.lock())
                        self->customNavigationBar()->updateBarButtonLayout();
                });
        }
    }
    return button;
}

std::vector<std::shared_ptr<ui::Button>> XQTabLayoutController::makeBarButtons(
    const base::Value& entries, const std::optional<std::string>& baseUrl, bool left)
{
    std::vector<std::shared_ptr<ui::Button>> buttons;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].is_object())
            continue;
        // Skipped entries still count: the tag is the position in the array plus 1.
        int64_t tag = static_cast<int64_t>(i) + 1;
        // For the array [object, "x", object] the tags are 1 and 3, and the button actions turn
        // them back into the indexes 0 and 2 that the script used.
        auto button = makeBarButton(entries[i], baseUrl, [tag, left](XQTabLayoutController& window) {
            if (left)
                window.leftButtonAction(tag);
            else
                window.rightButtonAction(tag);
        });
        button->setTag(tag);
        buttons.push_back(button);
    }
    return buttons;
}

void XQTabLayoutController::leftButtonAction(int64_t tag)
{
    // The tap goes to every page of the window, not just the one in view; pages without a listener
    // are skipped. Subtracting 1 restores the array index, so tag 3 is reported as 2.
    for (const auto& page : allPages()) {
        if (auto listener = listenerOf(*page))
            listener->handleLeftButtonEvent(tag - 1);
    }
}

void XQTabLayoutController::rightButtonAction(int64_t tag)
{
    for (const auto& page : allPages()) {
        if (auto listener = listenerOf(*page))
            listener->handleRightButtonEvent(tag - 1);
    }
}

// Going back and closing ----------------------------------------------------------------------------------

void XQTabLayoutController::backButtonAction()
{
    // The bottom window of a stack has nothing to return to, so with fewer than two controllers
    // the tap ends here, before the pages are asked.
    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2)
        return;
    if (navigationShouldPopOnBackButton())
        closeWindow();
}

// Decides a back tap in three steps: a page may take it, else the main web view goes back in its
// history, else the window may close. True means that the caller should pop the window; false
// means that the tap has been used up.
bool XQTabLayoutController::navigationShouldPopOnBackButton()
{
    bool taken = false;
    for (const auto& page : allPages()) {
        // The loop does not stop at the first page that takes the event, so each listener hears of
        // it.
        if (auto listener = listenerOf(*page); listener && listener->handleBackButtonEventIfNeed())
            taken = true;
    }
    if (taken)
        return false;
    auto main = webView();
    if (!main || !main->canGoBack())
        return true;
    // From here on it can take several back taps to leave the window, which is when the close
    // button becomes useful.
    main->goBack();
    addCloseButtonIfNeeded();
    return false;
}

void XQTabLayoutController::addCloseButtonIfNeeded()
{
    auto bar = customNavigationBar();
    // A close button already on the bar is kept, so repeated steps back do not stack up new ones.
    if (!m_showCloseButton || bar->closeBarButtonItem())
        return;
    auto button = ui::Button::create(ui::ButtonType::System);
    auto image = ui::Image::fromFile(XQEngineResource::closeImagePath(), XQBarImageLoader::defaultIconScale);
    // AlwaysTemplate draws the image in the tint colour, so it follows the bar's colouring.
    button->setImage(ui::Image::withRenderingMode(image, ui::ImageRenderingMode::AlwaysTemplate));
    button->setTitle(std::string("   "));
    button->sizeToFit();
    std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
    button->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->closeWindow();
        },
        ui::ControlEventTouchUpInside);
    // The image goes to the right of the blank title.
    double imageWidth = image ? image->size().width : 0;
    // Opposite insets swap the two parts without changing the total width. With an image 20 wide
    // and a title 12 wide, the title moves 20 to the left and the image 12 to the right.
    double titleWidth = button->titleLabel()->sizeThatFits(ui::Size {}).width;
    button->setTitleEdgeInsets(ui::EdgeInsets { 0, -imageWidth, 0, imageWidth });
    button->setImageEdgeInsets(ui::EdgeInsets { 0, titleWidth, 0, -titleWidth });
    bar->setCloseBarButtonItem(button);
}

void XQTabLayoutController::closeWindow()
{
    // Pops the top controller of the stack, so this window is expected to be on top; without a
    // navigation controller nothing happens.
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
