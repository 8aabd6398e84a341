/*
 * Runs a script-driven page inside native views. Setting up builds a root view with a scroll view
 * in it, registers the hooks page scripts use to reach the component manager, and then evaluates
 * the framework script. A load fetches the page text from a file, a download or a string,
 * evaluates it on a later turn of the run loop, and then fires held-back events, tells the
 * delegate and runs the start script. A load generation counter ties these delayed steps together:
 * a step carrying an old number is dropped. Callbacks hold the page weakly, so they do nothing
 * once it is gone.
 */
#include "native/core/QNTPageView.h"

#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageKeyboard.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/QNTViewExtension.h"
#include "native/core/css/QNTStyleManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/web/WebError.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTPageView, XQObject)
{
}

// The page's own view: every layout pass checks the size the tree was laid out at.
class QNTPageRootView : public ui::View {
public:
    explicit QNTPageRootView(const ui::Rect& frame)
        : ui::View(frame)
    {
    }

    void layoutSubviews() override
    {
        // The base pass runs first, then the page compares sizes. With no page to lock (not set
        // yet, or destroyed) the view lays out like any other.
        ui::View::layoutSubviews();
        if (auto page = m_page.lock())
            page->_startLayoutIfNeed();
    }

    // Weak because the page owns this view through m_view; a strong pointer would keep both alive
    // for good.
    std::weak_ptr<QNTPageView> m_page;
};

namespace {

// The expressions see item, index and section, and the page's globals: no other name of the
// function's own comes between them and the page.
constexpr const char* templateDataFunction
    = "\nkiv$__vm.$_getTemplateData = function () {"
      " return (function (item, index, section) { return eval(arguments[3]); })("
      "arguments[1], arguments[2], arguments[3], '(' + arguments[0] + ')'); };\n";

} // namespace

QNTPageView::QNTPageView() = default;

QNTPageView::~QNTPageView()
{
    // The task's blocks hold the page weakly and would do nothing by now, so cancelling is what
    // ends a transfer nobody will use.
    if (m_downloadTask)
        m_downloadTask->cancel();
}

std::shared_ptr<QNTPageView> QNTPageView::create(
    const ui::Rect& frame, const std::shared_ptr<XQPageContext>& context)
{
    // Made and set up in two steps: weak_from_this() is empty inside the constructor, and the root
    // view, the hooks and the page list in initWithFrame all need it.
    auto page = std::make_shared<QNTPageView>();
    page->initWithFrame(frame, context);
    return page;
}

base::HookPoint<std::shared_ptr<ui::ScrollView>(const ui::Rect& frame)>& QNTPageView::rootScrollViewHook()
{
    // A function-local static, so the hook is built on first use and can be installed from other
    // static set-up code, whatever the order of initialisation.
    static base::HookPoint<std::shared_ptr<ui::ScrollView>(const ui::Rect&)> hook(
        "QNTPageView.rootScrollView");
    return hook;
}

namespace {

std::vector<std::weak_ptr<QNTPageView>>& livePages()
{
    // Weak entries: the list finds pages but doesn't keep them alive. Expired ones are swept out
    // when a page is added or the list is queried.
    static std::vector<std::weak_ptr<QNTPageView>> pages;
    return pages;
}

} // namespace

std::vector<std::shared_ptr<QNTPageView>> QNTPageView::pagesOnScreen()
{
    auto& pages = livePages();
    std::erase_if(pages, [](const auto& page) { return page.expired(); });
    std::vector<std::shared_ptr<QNTPageView>> shown;
    for (const auto& weak : pages) {
        auto page = weak.lock();
        if (!page || !page->m_view || !page->m_view->window())
            continue;
        bool hidden = false;
        // isHidden() tells of one view only, so the walk goes up through the ancestors: a visible
        // page inside a hidden container is left out.
        for (const ui::View* walk = page->m_view.get(); walk && !hidden; walk = walk->superview().get())
            hidden = walk->isHidden();
        if (!hidden)
            shown.push_back(page);
    }
    return shown;
}

void QNTPageView::initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext)
{
    // Expired when no shared_ptr owns the page yet. Such a page is set up all the same but never
    // enters the list. New pages go to the end, which gives pagesOnScreen its order.
    if (auto self = weak_from_this(); !self.expired()) {
        auto& pages = livePages();
        std::erase_if(pages, [](const auto& page) { return page.expired(); });
        pages.push_back(self);
    }
    m_pageContext = pageContext;
    m_view = std::make_shared<QNTPageRootView>(frame);
    m_view->m_page = weak_from_this();
    // The scroll view lives in the page's own coordinates, so only the size of the frame is used:
    // a page at (0, 64) sized 375 x 600 gets a scroll view at (0, 0) of 375 x 600. A hook that
    // gives back null falls through to the plain scroll view.
    m_scrollView = rootScrollViewHook()(ui::Rect(ui::Point(), frame.size));
    if (!m_scrollView)
        m_scrollView = std::make_shared<ui::ScrollView>(ui::Rect(ui::Point(), frame.size));
    m_scrollView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_scrollView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    m_view->addSubview(m_scrollView);
    // The hooks go in before the framework so that they are there for any script that runs.
    // resetContent repeats the two calls in the same order.
    registerDocumentBridge();
    loadJSFramework();
    // Records the starting size straight away, so the first layout pass with the same size does
    // nothing and a later change counts as a resize.
    _startLayoutIfNeed();
}

// Parts ----------------------------------------------------------------------------------------------

QNTCoreBridge& QNTPageView::bridge()
{
    // Built on first use, so every path that needs the script context goes through this accessor.
    // The size provider captures the page weakly because the page owns the bridge; it answers with
    // an empty size once the page or its view is gone.
    if (!m_bridge) {
        m_bridge = std::make_unique<QNTCoreBridge>();
        std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
        m_bridge->setPageSizeProvider([weakSelf] {
            auto self = weakSelf.lock();
            return self && self->m_view ? self->m_view->bounds().size : ui::Size();
        });
    }
    return *m_bridge;
}

const std::shared_ptr<QNTComponentManager>& QNTPageView::componentManager()
{
    // The manager gets a context that refers to the page weakly, since the page itself owns the
    // manager.
    if (!m_componentManager)
        m_componentManager
            = std::make_shared<QNTComponentManager>(std::make_shared<QNTPageContext>(weak_from_this()));
    return m_componentManager;
}

QNTStyleManager& QNTPageView::styleManager()
{
    if (!m_styleManager)
        m_styleManager = std::make_unique<QNTStyleManager>();
    return *m_styleManager;
}

js::Context* QNTPageView::jsContext()
{
    // Not null: bridge() makes the bridge, and with it the context, when there is none yet.
    return &bridge().jsContext();
}

std::shared_ptr<ui::View> QNTPageView::pageView()
{
    return m_view;
}

std::shared_ptr<ui::ScrollView> QNTPageView::scrollView() const
{
    return m_scrollView;
}

double QNTPageView::htmlFontSize()
{
    return styleManager().htmlFontSize(componentManager()->pageContext().get());
}

// The document bridge ------------------------------------------------------------------------------

std::string QNTPageView::readPageFile(const std::string& path) const
{
    auto widget = m_pageContext ? m_pageContext->widget() : nullptr;
    // A relative path is resolved against the address of the page being shown. Only a result that
    // is an absolute file path is read; a refused path, an unreadable file and an empty file all
    // give the same empty string.
    auto resolved = XQPathConfinement::addressForReading(path, m_url, widget);
    if (!resolved || resolved->empty() || !resolved->starts_with('/'))
        return {};
    auto text = base::FileUtils::readText(*resolved);
    return text ? *text : std::string();
}

void QNTPageView::registerDocumentBridge()
{
    // The bridge belongs to the page and keeps these closures, so each captures the page weakly; a
    // strong capture would be a cycle and the destructor would never run. Hooks that return a
    // value to the script answer within the call, while several of the others hop to the main
    // thread.
    QNTCoreBridge& hooks = bridge();
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    // The text is copied into the inner closure, because the reference ends with this call while
    // the report may run later.
    hooks.setExceptionHandler([weakSelf](const std::string& text) {
        QNTRunOnMainThread([weakSelf, text] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (auto delegate = self->delegate())
                delegate->view(*self, text);
        });
    });
    hooks.registerCreate([weakSelf](const std::string& ref, const std::string& type, base::Value props) {
        if (auto self = weakSelf.lock())
            self->componentManager()->createComponent(ref, type, std::move(props), nullptr);
    });
    // Gives the script no value when the page is gone, the same answer callMethod's hook gives
    // below.
    hooks.registerGet(
        [weakSelf](const std::string& ref, const std::string& prop) -> std::optional<base::Value> {
            auto self = weakSelf.lock();
            return self ? self->componentManager()->getAttribute(prop, ref) : std::nullopt;
        });
    hooks.registerSet([weakSelf](const std::string& ref, const base::Value& props) {
        // One closure serves both branches. It takes its arguments by reference, so the direct
        // call copies nothing, while the posted one holds its own copies of ref and props that
        // outlive this call.
        auto set = [weakSelf](const std::string& target, const base::Value& values) {
            if (auto self = weakSelf.lock())
                self->componentManager()->setAttribute(values, target);
        };
        // On the main thread (where pages run) at once, without copying the props for later.
        if (base::isMainThread())
            set(ref, props);
        else
            QNTRunOnMainThread([set, ref, props] { set(ref, props); });
    });
    hooks.registerStreamCreate([weakSelf](const std::string& ref, const std::string& type, QNTCompactAttributes attributes) {
        if (auto self = weakSelf.lock())
            self->componentManager()->createComponent(ref, type, std::move(attributes));
    });
    hooks.registerAppend([weakSelf](const std::string& ref, const std::string& parent, long index) {
        if (auto self = weakSelf.lock())
            self->componentManager()->appendComponent(ref, parent, index);
    });
    hooks.registerCall(
        [weakSelf](const std::string& ref, const std::string& method, const js::ValueRef& param,
            const js::ValueRef& callback) -> std::optional<base::Value> {
            auto self = weakSelf.lock();
            return self ? self->componentManager()->callMethod(ref, method, param, callback) : std::nullopt;
        });
    hooks.registerListen([weakSelf](const std::string& ref, const std::string& event, bool listen) {
        auto change = [weakSelf](const std::string& target, const std::string& name, bool on) {
            if (auto self = weakSelf.lock())
                self->componentManager()->listenEvent(name, on, target);
        };
        // On the main thread (where pages run) at once, without copying the names for later.
        if (base::isMainThread())
            change(ref, event, listen);
        else
            QNTRunOnMainThread([change, ref, event, listen] { change(ref, event, listen); });
    });
    // The hook's argument is ignored: the notice alone is what the component manager needs.
    hooks.registerContentLoaded([weakSelf](const std::optional<base::Value>&) {
        QNTRunOnMainThread([weakSelf] {
            if (auto self = weakSelf.lock())
                self->componentManager()->didContentLoaded();
        });
    });
    hooks.registerDestroy([weakSelf](const std::string& ref) {
        QNTRunOnMainThread([weakSelf, ref] {
            if (auto self = weakSelf.lock())
                self->componentManager()->destroyComponent(ref);
        });
    });
    hooks.registerLoad([weakSelf](const std::string& path) {
        auto self = weakSelf.lock();
        return self ? self->readPageFile(path) : std::string();
    });
    // Reads a script, wraps it in the given text, runs it and returns exactly what was run. A
    // refused path, a directory or a failed read returns an empty string and runs nothing, not
    // even the wrapping.
    hooks.registerLoadAndExecute([weakSelf](const std::string& path, const std::string& preFix,
                                     const std::string& postFix) -> std::string {
        auto self = weakSelf.lock();
        if (!self)
            return {};
        auto resolved = XQPathConfinement::addressForReading(
            path, self->m_url, self->m_pageContext ? self->m_pageContext->widget() : nullptr);
        if (!resolved || !resolved->starts_with('/') || !base::FileUtils::isFile(*resolved))
            return {};
        auto text = base::FileUtils::readText(*resolved);
        if (!text)
            return {};
        // The line breaks keep the parts apart: if the file ends in a line comment such as "//
        // end", a postFix of "})" joined without a break would become part of that comment and the
        // wrapper would never close.
        std::string joined = preFix + "\n" + *text + "\n" + postFix;
        self->bridge().evaluateScript(joined);
        return joined;
    });
}

void QNTPageView::loadJSFramework()
{
    // The framework describes a template element to the engine when it joins its host.
    base::Value templateTags = base::Value::array();
    for (auto& tag : QNTComponentRegistry::shared().templateTags())
        templateTags.push_back(std::move(tag));
    // Both properties are set before the framework is evaluated below, so its top-level code can
    // already read them. They are set again after each reset.
    bridge().bridge().setProperty("templateTags", templateTags);
    // The framework refuses an append that would nest the tree deeper than the engine does.
    bridge().bridge().setProperty("maxTreeDepth", base::Value(base::limits::maxTreeDepth));
    std::optional<std::string> framework;
    auto widget = m_pageContext ? m_pageContext->widget() : nullptr;
    // A framework carried by the widget takes the place of the built-in one; the two are never
    // combined.
    if (widget && widget->ovzJs())
        framework = widget->ovzJs();
    else
        framework = QNTFileManager::defaultManager()->builtInFramework();
    if (!framework)
        return;
    // The template function is added to the same script, after the framework, because it assigns
    // to kiv$__vm, which must exist by then. Its leading line break guards against a framework
    // ending in a line comment. The parentheses it puts round an expression make "{a: item.x}"
    // evaluate as an object, not as a block.
    evaluateJavaScript(*framework + templateDataFunction, {});
}

// Loading -------------------------------------------------------------------------------------------

void QNTPageView::loadRequest(const web::URLRequest& request)
{
    // A newer load supersedes whatever an earlier one still has pending.
    uint64_t generation = ++m_loadGeneration;
    // Kept for reload(), while m_url is the base that the load hooks resolve relative paths
    // against. Both are set before any page script of this load can run.
    m_request = request;
    m_url = request.url;
    resetContent();
    didStartLoad();

    // Schemes ignore case, so "HTTPS" is lowered before the comparison. An address that doesn't
    // parse gives an empty scheme and is handled as a file path.
    auto reference = XQURLReference::parse(request.url);
    std::string scheme = reference ? lowercaseString(reference->scheme()) : std::string();
    if (scheme != "http" && scheme != "https") {
        // A file: a file URL, a path, or an engine address of the widget ("widget://").
        std::optional<std::string> path;
        auto widget = m_pageContext ? m_pageContext->widget() : nullptr;
        // A file URL has its path checked directly. Anything else is resolved without a base,
        // since this address is itself the base for what the page loads later.
        if (reference && reference->isFileURL())
            path = XQPathConfinement::confine(reference->path(), XQPathAccess::Read, widget);
        else
            path = XQPathConfinement::addressForReading(request.url, std::nullopt, widget);
        std::optional<std::string> page;
        if (path && path->starts_with('/')) {
            if (auto text = base::FileUtils::readText(*path))
                page = *text;
        }
        // Called with or without text: when the file can't be read, nothing is evaluated but the
        // load still runs to its finish.
        loadFileData(std::move(page));
        return;
    }

    // A remote page runs only where the widget's access list lets a web page of that address run.
    auto widget = m_pageContext ? m_pageContext->widget() : nullptr;
    if (widget && !widget->URLIsAllowed(request.url)) {
        web::WebError error = web::WebError::make(web::URLErrorDomain, web::URLError::Unknown,
            "the address is not allowed by the widget", request.url);
        // The load ends here with an error to the delegate. didFinishLoad isn't reached, so no
        // finish notice and no start script follow for this request.
        if (auto target = delegate())
            target->view(*this, error);
        return;
    }

    auto urlRequest = XQURLRequest::requestWithURL(request.url);
    base::Value header = base::Value::object();
    for (const auto& [name, value] : request.headers)
        header[name] = value;
    urlRequest->setHeader(header);
    // A reload goes through here too, and asks for the page anew instead of taking a stored
    // response.
    urlRequest->setUseCache(false);
    auto task = XQURLDownloadTask::taskWithRequest(urlRequest);
    m_downloadTask = task;
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    // Weak because the task keeps the progress block that captures it; a strong pointer would make
    // the task own itself.
    std::weak_ptr<XQURLDownloadTask> weakTask = task;
    // The generation is the one of this load. If load 1 is still running when load 2 starts, the
    // counter stands at 2, so the late completion of load 1 sees 1 != 2 and leaves m_downloadTask,
    // now the task of load 2, alone.
    task->setCompletionBlock([weakSelf, generation](const std::shared_ptr<XQURLResponse>& response) {
        auto self = weakSelf.lock();
        if (!self || generation != self->m_loadGeneration)
            return;
        self->m_downloadTask.reset();
        std::optional<std::string> page;
        if (response) {
            if (auto text = base::FileUtils::readText(response->savePath()))
                page = *text;
        }
        self->loadFileData(std::move(page));
    });
    task->setFailedBlock([weakSelf, generation](const net::URLError& failure) {
        auto self = weakSelf.lock();
        if (!self || generation != self->m_loadGeneration)
            return;
        self->m_downloadTask.reset();
        web::WebError error = web::WebError::make(
            failure.domain.c_str(), failure.code, failure.description, failure.failingURL);
        if (auto target = self->delegate())
            target->view(*self, error);
    });
    task->setBytesReceivedBlock([weakSelf, weakTask](int64_t, int64_t expected) {
        auto self = weakSelf.lock();
        auto running = weakTask.lock();
        if (!self || !running)
            return;
        // With 50 of 200 bytes received this gives 0.25. An unknown length (expected of 0 or less)
        // reports 0 instead of dividing, and the clamp below holds the value at 1 if more arrives
        // than was announced. The division is done in double since large byte counts don't fit a
        // float exactly.
        float progress = expected > 0
            ? static_cast<float>(
                static_cast<double>(running->countOfBytesReceived()) / static_cast<double>(expected))
            : 0.0f;
        self->didUpdateProgress(std::clamp(progress, 0.0f, 1.0f));
    });
    task->start();
}

void QNTPageView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    // Makes pending steps of an earlier load stale. With m_request cleared below, reload() does
    // nothing after a string load, as there is no address to fetch again.
    ++m_loadGeneration;
    m_url = baseURL;
    m_request.reset();
    resetContent();
    didStartLoad();
    loadFileData(html);
}

void QNTPageView::loadData(const std::vector<uint8_t>& data, const std::string&, const std::string&,
    const std::optional<std::string>& baseURL)
{
    // The bytes are taken as they are: the MIME type and encoding names have no effect here.
    loadHTMLString(std::string(data.begin(), data.end()), baseURL);
}

void QNTPageView::reload()
{
    // Passes a copy because loadRequest assigns to m_request while still reading its argument.
    if (m_request)
        loadRequest(web::URLRequest(*m_request));
}

void QNTPageView::resetContent()
{
    // Until a load has finished, the page still has the framework and hooks that initWithFrame put
    // in, and the first load uses those without building them twice.
    if (!m_loadFinished)
        return;
    if (m_downloadTask) {
        m_downloadTask->cancel();
        m_downloadTask.reset();
    }
    if (m_bridge) {
        // The hooks and the framework are put back straight after the bridge is reset, so the next
        // page script finds the same surroundings as the first one did.
        m_bridge->reset();
        registerDocumentBridge();
        loadJSFramework();
    }
    if (m_componentManager)
        m_componentManager->reset();
    if (m_styleManager)
        m_styleManager->reset();
}

void QNTPageView::didStartLoad()
{
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    // The delegate is looked up when the closure runs, not when it is queued, so a delegate
    // replaced in between gets the notice.
    QNTRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto target = self->delegate())
            target->viewDidStartLoad(*self);
        self->didUpdateProgress(0);
    });
}

void QNTPageView::didUpdateProgress(float progress)
{
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    QNTRunOnMainThread([weakSelf, progress] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto target = self->delegate())
            target->view(*self, progress);
    });
}

void QNTPageView::loadFileData(std::optional<std::string> text)
{
    // Never inline: scripts the container evaluates right after the load call run first.
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    // Read now, not inside the closure: a load that starts before the posted step runs raises the
    // counter, and this text is then neither evaluated nor reported as finished.
    uint64_t generation = m_loadGeneration;
    base::post([weakSelf, text = std::move(text), generation] {
        auto self = weakSelf.lock();
        if (!self || generation != self->m_loadGeneration)
            return;
        if (text)
            self->bridge().evaluateScript(*text);
        self->didFinishLoad();
    });
}

void QNTPageView::didFinishLoad()
{
    // Must come first: onTabItemTap and onShow below test this flag, and would put their events
    // back on hold if it were still false.
    m_loadFinished = true;
    if (m_shouldNotifyOnTabItemTap) {
        auto item = m_onTabItemTapItem.value_or(base::Value::object());
        // The flag and the item are cleared before the event fires, so a held-back tap is
        // delivered once. The local copy keeps the item for the call.
        m_shouldNotifyOnTabItemTap = false;
        m_onTabItemTapItem.reset();
        onTabItemTap(item);
    }
    if (m_shouldNotifyOnShow) {
        m_shouldNotifyOnShow = false;
        onShow();
    }
    didUpdateProgress(1);
    if (auto target = delegate())
        target->viewDidFinishLoad(*this);
    // Last, so the page's start code runs after the delegate has heard that the load is finished.
    loadStartScript();
}

void QNTPageView::loadStartScript()
{
    // Raises a ReferenceError (reported to the delegate) when no framework defined kiv$__vm.
    bridge().evaluateScript("kiv$__vm && kiv$__vm.$_start && kiv$__vm.$_start();");
}

// Evaluation ----------------------------------------------------------------------------------------

void QNTPageView::evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion)
{
    std::weak_ptr<QNTPageView> weakSelf = weak_from_this();
    // The script and the completion are owned by the closure, because it may run after the caller
    // has returned. If the page is gone by then, the completion isn't called.
    auto run = [weakSelf, script, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        js::ValueRef result = self->bridge().evaluateScript(script);
        // A result that can't be converted is handed on as a default value. The error argument is
        // always empty; script exceptions are reported through the handler set in
        // registerDocumentBridge.
        if (completion)
            completion(result.toValue().value_or(base::Value()), std::nullopt);
    };
    if (weakSelf.expired()) {
        // Not yet shared (set-up from a constructor): nothing can outlive the call anyway.
        js::ValueRef result = bridge().evaluateScript(script);
        (void)result;
        return;
    }
    QNTRunOnMainThread(std::move(run));
}

std::optional<std::string> QNTPageView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // Runs at once and returns the outcome as text: a string comes back without quotes, anything
    // else as its JSON text, so 1 + 2 gives "3". No convertible value gives no string.
    auto value = bridge().evaluateScript(script).toValue();
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    return value->dump();
}

// Lifecycle ------------------------------------------------------------------------------------------

void QNTPageView::fireLifecycle(const char* lower, const char* camel, const std::optional<base::Value>& param)
{
    // Each event goes out under both spellings with no component named, so a page script can
    // listen for either one.
    _componentFireEvent(std::nullopt, lower, param);
    _componentFireEvent(std::nullopt, camel, param);
}

void QNTPageView::onShow()
{
    if (!m_loadFinished) {
        // Showing before the page script has run would reach no listener, so it is remembered and
        // didFinishLoad fires it. Several early calls become one event.
        m_shouldNotifyOnShow = true;
        return;
    }
    fireLifecycle("onshow", "onShow", std::nullopt);
}

void QNTPageView::onHide()
{
    fireLifecycle("onhide", "onHide", std::nullopt);
}

void QNTPageView::onTabItemTap(const base::Value& item)
{
    if (!m_loadFinished) {
        // Only the latest early tap is kept: after taps on items A and B during loading, the page
        // hears of B alone.
        m_onTabItemTapItem = item;
        m_shouldNotifyOnTabItemTap = true;
        return;
    }
    fireLifecycle("ontabitemtap", "onTabItemTap", item);
}

void QNTPageView::_startLayoutIfNeed()
{
    if (!m_view)
        return;
    ui::Size size = m_view->bounds().size;
    // Every layout pass ends up here, so an unchanged size must cost nothing and must not start
    // another layout.
    if (size == m_layoutSize)
        return;
    bool first = m_layoutSize.width == 0 && m_layoutSize.height == 0;
    // Stored before the event and the layout, so a layout pass they set off finds the size already
    // handled and doesn't come round again. From 0 x 0 to 375 x 667 there is only a layout; a
    // later turn to 667 x 375 also fires the resize event with windowWidth 667 and windowHeight
    // 375.
    m_layoutSize = size;
    if (!first) {
        base::Value param
            = { { "size", { { "windowWidth", size.width }, { "windowHeight", size.height } } } };
        fireLifecycle("onresize", "onResize", param);
    }
    componentManager()->_forceLayout(size);
}

// Taps, gestures and the keyboard ------------------------------------------------------------------

bool QNTPageView::gestureShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::View* touched)
{
    bool tap = dynamic_cast<ui::TapGestureRecognizer*>(&recognizer) != nullptr;
    bool longPress = dynamic_cast<ui::LongPressGestureRecognizer*>(&recognizer) != nullptr;
    if (!tap && !longPress)
        return true;
    for (const ui::View* walk = touched; walk && walk != m_view.get(); walk = walk->superview().get()) {
        if (dynamic_cast<const ui::Control*>(walk))
            return false;
        // A view without a component doesn't end the walk. The kind of recogniser picks the flag,
        // so a component that stops taps can still let long presses through to the page.
        auto component = qnt_component(walk);
        if (component && (tap ? component->_stopPropagation() : component->_stopLongPressPropagation()))
            return false;
    }
    return true;
}

void QNTPageView::didPageTaped(ui::GestureRecognizer&)
{
    auto input = currentInput();
    if (input && input->isFirstResponder() && input->holdKeyboard())
        return;
    ui::Keyboard::shared().dismiss();
}

bool QNTPageView::scrollViewKeyboardWillShow(const base::Value& userInfo)
{
    // Whether the scroll view can avoid the keyboard depends on what rootScrollViewHook made, so
    // it is asked at run time. False tells the caller that nobody here handled the notice.
    auto* avoiding = dynamic_cast<QNTKeyboardAvoiding*>(m_scrollView.get());
    if (!avoiding)
        return false;
    avoiding->keyboardWillShow(userInfo);
    return true;
}

bool QNTPageView::scrollViewKeyboardWillHide(const base::Value&)
{
    auto* avoiding = dynamic_cast<QNTKeyboardAvoiding*>(m_scrollView.get());
    if (!avoiding)
        return false;
    avoiding->keyboardWillHide();
    return true;
}

// Components ----------------------------------------------------------------------------------------

std::optional<base::Value> QNTPageView::_componentFireEvent(
    const std::optional<std::string>& ref, const std::string& event, const std::optional<base::Value>& param)
{
    return bridge().componentFireEvent(ref, event, param);
}

std::optional<base::Value> QNTPageView::_componentInvokeJSMethod(
    const std::string& ref, const std::string& method, const std::optional<base::Value>& param)
{
    return bridge().componentInvokeJSMethod(ref, method, param);
}

std::optional<base::Value> QNTPageView::getTemplateData(
    const std::string& templateJs, const base::Value& item, int64_t row, int64_t section)
{
    // The framework-side function takes these in the same order: the expression text, the item,
    // the row (its "index") and the section.
    return bridge().getTemplateData(templateJs, item, row, section);
}

std::optional<std::string> QNTPageView::invokeCreateCell(const std::vector<base::Value>& args)
{
    return bridge().invokeCreateCell(args);
}

void QNTPageView::invokeUpdateCell(const std::vector<base::Value>& args)
{
    bridge().invokeUpdateCell(args);
}

void QNTPageView::_addRootView(const std::shared_ptr<ui::View>& view)
{
    if (!view)
        return;
    auto previous = m_rootView.lock();
    m_scrollView->addSubview(view);
    // The old root goes only after the new one is in. Adding the same view again must not remove
    // it, hence the comparison.
    if (previous && previous != view)
        previous->removeFromSuperview();
    // Weak, as the scroll view holds its subview; rootView() gives null once the view has been let
    // go.
    m_rootView = view;
}

void QNTPageView::_rootViewFrameDidCalculated(const ui::Rect& frame)
{
    ui::Size page = m_view->bounds().size;
    // The content is never smaller than the page, and the frame's origin counts towards it. On a
    // 375 x 667 page, a root at (0, 20) sized 375 x 1000 gives 375 x 1020, while one at (0, 0)
    // sized 300 x 400 gives 375 x 667.
    m_scrollView->setContentSize({ std::max(page.width, frame.origin.x + frame.size.width),
        std::max(page.height, frame.origin.y + frame.size.height) });
}

std::shared_ptr<ui::View> QNTPageView::getViewByComponentId(std::string_view componentId)
{
    auto component = componentManager()->_componentForId(std::string(componentId));
    // An id the manager doesn't know gives null.
    return component ? component->view() : nullptr;
}

bool QNTPageView::insertView(const std::shared_ptr<ui::View>& view, std::string_view componentId)
{
    return componentManager()->_insertView(view, std::string(componentId));
}

bool QNTPageView::isComponentView(const ui::View& view) const
{
    // Looks at this view alone, not at its ancestors: a plain view nested inside a component's
    // view isn't matched through its parent.
    return static_cast<bool>(qnt_component(&view));
}
