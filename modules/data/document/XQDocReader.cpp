/*
 * Shows at most one document preview for a page, either presented full screen or placed as a child
 * inside the page's window. A non-null m_qlpreVC means a preview is open: both ways of opening
 * test it first, and each way of closing clears it. Both also resolve the page's path with
 * existingFile and configure the controller in makePreviewer. Loading the controller's view then
 * calls PreviewCallBack, which reports to the callback id stored by open. Dismissal by the user
 * comes back through previewControllerDidDismiss, while closing from this side detaches the
 * delegate first and raises no event.
 */
#include "modules/data/document/XQDocReader.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <sys/stat.h>

namespace {

base::Value failure()
{
    return base::Value { { "status", false } };
}

// Code 1 means that no readable file was found, 2 that the document cannot be shown, and -1 that
// an inline preview was asked for while another preview was open.
base::Value errorCode(int code)
{
    return base::Value { { "code", code } };
}

} // namespace

XQ_REGISTER_CLASS(XQDocReader, XQModule)
{
    cls.instanceMethod("open:", &XQDocReader::open);
    cls.instanceMethod("addEventListener:", &XQDocReader::addEventListener);
    cls.instanceMethod("jsmethod_openDocView:", &XQDocReader::jsmethod_openDocView);
    cls.instanceMethod("jsmethod_closeDocView:", &XQDocReader::jsmethod_closeDocView);
    cls.instanceMethod("jsmethod_hideDocView:", &XQDocReader::jsmethod_hideDocView);
    cls.instanceMethod("jsmethod_showDocView:", &XQDocReader::jsmethod_showDocView);
}

// Taking the preview off the screen is the work of dispose(); here the previewer only loses its
// delegate.
XQDocReader::~XQDocReader()
{
    if (m_qlpreVC)
        m_qlpreVC->setCbDelegate({});
}

void XQDocReader::dispose()
{
    closePreviewer();
}

// Closes either form of preview, and does nothing more when none is open.
void XQDocReader::closePreviewer()
{
    // The member is emptied before the teardown, so whatever runs during it already finds no
    // preview open. The local pointer keeps the controller alive until the end.
    auto previewer = std::move(m_qlpreVC);
    m_qlpreVC.reset();
    m_pathUrl.clear();
    if (!previewer)
        return;
    // Without a delegate the dismissal below cannot reach previewControllerDidDismiss.
    previewer->setCbDelegate({});
    if (m_inline) {
        // Asking for the view only if it is loaded avoids building the document's view just to
        // remove it.
        if (auto view = previewer->viewIfLoaded())
            view->removeFromSuperview();
        if (previewer->parentViewController())
            previewer->removeFromParentViewController();
    } else if (previewer->presentingViewController()) {
        // The page is going: its full-screen preview goes with it, without a "finish" event.
        previewer->dismissViewController(false);
    }
    // Cleared last, because the branch above needs it to tell the two forms apart.
    m_inline = false;
}

// A missing or non-string "path", a path refused for reading, a failed stat and a directory all
// give nothing, which the callers report as code 1.
std::optional<std::string> XQDocReader::existingFile(const base::Value& param) const
{
    const base::Value* value = objectForKey(param, "path");
    if (!value || !value->is_string())
        return std::nullopt;
    // The file system is asked only about the path that the confinement returned, not about the
    // page's own text.
    auto path = pathForReading(value->get<std::string>());
    if (!path)
        return std::nullopt;
    struct stat info;
    if (::stat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    return path;
}

// The caller must keep the returned controller in m_qlpreVC, since the delegate callbacks are
// matched against it. The settings have to be in place before the view loads, because viewDidLoad
// reads the path and the Done button flag and reports to the delegate.
std::shared_ptr<XQQLPreviewCon> XQDocReader::makePreviewer(
    const std::string& path, bool autorotation, bool fullScreen)
{
    m_pathUrl = path;
    auto previewer = XQQLPreviewCon::create();
    previewer->setAutorotation(autorotation);
    previewer->setPreviewUrl(path);
    previewer->setShowsDoneButton(fullScreen);
    // The previewer holds its delegate weakly, so module and previewer do not keep each other
    // alive.
    previewer->setCbDelegate(std::dynamic_pointer_cast<XQDocReader>(shared_from_this()));
    return previewer;
}

// Gives null when the page has no window controller and there is no key window or it has no root
// controller.
std::shared_ptr<ui::ViewController> XQDocReader::presenter() const
{
    if (auto window = std::dynamic_pointer_cast<ui::ViewController>(viewController()))
        return window;
    auto key = ui::Application::shared().keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    return root ? root->topPresentedViewController() : nullptr;
}

// Full screen --------------------------------------------------------------------------------------------

void XQDocReader::open(const base::Value& param)
{
    if (m_qlpreVC)
        return;
    // Stored after the check above, so a refused second call leaves the first call's id in place,
    // and before presenting, because PreviewCallBack sends to it once the view loads.
    m_openId = integerValueForKey(param, "cbId", -1);
    auto path = existingFile(param);
    bool autorotation = boolValueForKey(param, "autorotation", false);
    if (!path) {
        sendResultEventWithCallbackId(m_openId, failure(), errorCode(1), false);
        return;
    }
    auto from = presenter();
    if (!from)
        return;
    m_qlpreVC = makePreviewer(*path, autorotation, true);
    m_inline = false;
    from->presentViewController(m_qlpreVC, true);
}

// There is one listener: a later call replaces the earlier id. Without a "cbId" the id becomes -1,
// which turns the finish event off.
void XQDocReader::addEventListener(const base::Value& param)
{
    m_eventListenerCbid = integerValueForKey(param, "cbId", -1);
}

void XQDocReader::PreviewCallBack(bool canPreview)
{
    // An open call without a "cbId" left -1 here, so there is nobody to answer.
    if (m_openId == -1)
        return;
    if (canPreview)
        sendResultEventWithCallbackId(m_openId, base::Value { { "status", true } }, std::nullopt, false);
    else
        sendResultEventWithCallbackId(m_openId, failure(), errorCode(2), false);
}

void XQDocReader::previewControllerDidDismiss(XQQLPreviewCon& previewer)
{
    // A late callback from a previewer that is no longer the current one must not clear its
    // successor.
    if (m_qlpreVC.get() != &previewer)
        return;
    // The state is cleared before the event goes out, so a page that reacts to "finish" can open
    // the next document.
    m_qlpreVC.reset();
    m_pathUrl.clear();
    if (m_eventListenerCbid > 0)
        sendResultEventWithCallbackId(
            m_eventListenerCbid, base::Value { { "eventType", "finish" } }, std::nullopt, false);
}

// Inline
// -----------------------------------------------------------------------------------------------------

void XQDocReader::jsmethod_openDocView(const std::shared_ptr<XQModuleMethodContext>& context)
{
    const base::Value& param = context->param();
    if (m_qlpreVC) {
        context->callbackWithRet(failure(), errorCode(-1), false);
        return;
    }
    auto path = existingFile(param);
    bool autorotation = boolValueForKey(param, "autorotation", false);
    if (!path) {
        context->callbackWithRet(failure(), errorCode(1), false);
        return;
    }
    m_qlpreVC = makePreviewer(*path, autorotation, false);
    m_inline = true;

    const base::Value* fixedOnEntry = objectForKey(param, "fixedOn");
    base::Value fixedOn = fixedOnEntry ? *fixedOnEntry : base::Value();
    bool fixed = boolValueForKey(param, "fixed", true);
    // The target view is looked up first because its size is the default for "rect": in a 320 by
    // 480 target, a call without "rect" covers 0, 0, 320, 480. Without a target the default is an
    // empty rectangle.
    auto target = getViewByName(fixedOn, fixed);
    ui::Rect bounds = target ? target->bounds() : ui::Rect();
    XQRect whole { 0, 0, bounds.size.width, bounds.size.height };
    XQRect rect = rectValueForKey(param, "rect", whole, bounds.size.width, bounds.size.height);

    // The child controller is added before its view and told of the move after it, the order that
    // controller containment expects. Without a parent controller only the view is added.
    auto parent = std::dynamic_pointer_cast<ui::ViewController>(viewController());
    if (parent)
        parent->addChildViewController(m_qlpreVC);
    // The first access to the view loads it, so the file's type is decided and PreviewCallBack
    // runs here, before the view is in the page.
    auto& previewView = m_qlpreVC->view();
    addSubview(previewView, fixedOn, fixed);
    previewView->setFrame(ui::Rect(rect.x, rect.y, rect.width, rect.height));
    if (parent)
        m_qlpreVC->didMoveToParentViewController(parent.get());
}

void XQDocReader::jsmethod_closeDocView(const std::shared_ptr<XQModuleMethodContext>&)
{
    if (!m_qlpreVC)
        return;
    // Detached first, so the closed previewer reports nothing more to this module.
    m_qlpreVC->setCbDelegate({});
    if (auto view = m_qlpreVC->viewIfLoaded())
        view->removeFromSuperview();
    // The inline previewer leaves its parent too, so that the window holds no closed previews.
    if (m_qlpreVC->parentViewController())
        m_qlpreVC->removeFromParentViewController();
    m_qlpreVC.reset();
    m_pathUrl.clear();
    m_inline = false;
}

// A hidden preview still counts as open: it keeps its document, and another open is refused until
// it is closed.
void XQDocReader::jsmethod_hideDocView(const std::shared_ptr<XQModuleMethodContext>&)
{
    if (m_qlpreVC)
        m_qlpreVC->view()->setHidden(true);
}

void XQDocReader::jsmethod_showDocView(const std::shared_ptr<XQModuleMethodContext>&)
{
    if (m_qlpreVC)
        m_qlpreVC->view()->setHidden(false);
}
