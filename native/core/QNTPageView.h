#pragma once

#include "XQEngine/bridge/XQNativePageEngine.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/web/URLRequest.h"

#include <memory>
#include <optional>
#include <string>

class QNTComponentManager;
class QNTCoreBridge;
class QNTPageContext;
class QNTPageInput;
class QNTPageRootView;
class QNTStyleManager;
class XQNativeViewDelegate;
class XQPageContext;
class XQURLDownloadTask;
namespace ui {
class ScrollView;
class View;
}

// The native page: what a page container places inside itself instead of a web engine for a
// ".qnt" page. It owns the page's script bridge (its JavaScript context), the component manager,
// the style manager and the root scroll view that holds the root component's view; it loads the
// framework script and the page script, reports progress and completion to its delegate (the
// container), relays show, hide, resize and tab-item taps to the page script, and lays the tree
// out again when its size changes.
//
// The "load" and "loadAndExecute" hooks read files only through the confined resolver of the
// page's widget; a remote page runs only when the widget's access list allows its address.
// Main thread.
class QNTPageView : public XQNativePageEngine, public std::enable_shared_from_this<QNTPageView> {
public:
    QNTPageView();
    ~QNTPageView() override;

    static std::shared_ptr<QNTPageView> create(
        const ui::Rect& frame, const std::shared_ptr<XQPageContext>& context);

    // XQNativePageEngine / XQWebViewProtocol --------------------------------------------------------
    void initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext) override;
    void setDelegate(std::weak_ptr<XQNativeViewDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    js::Context* jsContext() override;
    std::shared_ptr<ui::View> getViewByComponentId(std::string_view componentId) override;
    bool insertView(const std::shared_ptr<ui::View>& view, std::string_view componentId) override;
    bool isComponentView(const ui::View& view) const override;
    void onShow() override;
    void onHide() override;
    void onTabItemTap(const base::Value& item) override;
    // Walks from the touched view up to the page view: a tap recogniser is refused by a control
    // or by a component that stops the propagation of taps, a long-press recogniser by a control
    // or by a component that stops long presses; recognisers of other kinds, the page view itself
    // and a walk off the tree receive.
    bool gestureShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::View* touched) override;
    // A page tap with the keyboard up: the keyboard goes down unless the current input is being
    // edited and holds the keyboard.
    void didPageTaped(ui::GestureRecognizer& recognizer) override;
    // The root scroll view takes the keyboard notices when it is keyboard-avoiding.
    bool scrollViewKeyboardWillShow(const base::Value& userInfo) override;
    bool scrollViewKeyboardWillHide(const base::Value& userInfo) override;

    std::shared_ptr<ui::View> pageView() override;
    void loadRequest(const web::URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override;
    void loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
        const std::string& textEncodingName, const std::optional<std::string>& baseURL) override;
    void reload() override;
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion) override;
    std::shared_ptr<ui::ScrollView> scrollView() const override;

    // The page -------------------------------------------------------------------------------------
    QNTCoreBridge& bridge();
    const std::shared_ptr<QNTComponentManager>& componentManager();
    QNTStyleManager& styleManager();
    const std::shared_ptr<XQPageContext>& pageContext() const { return m_pageContext; }
    // The page container that shows the page (an XQWebView), held weakly.
    std::shared_ptr<XQNativeViewDelegate> delegate() const { return m_delegate.lock(); }
    const std::optional<std::string>& url() const { return m_url; }
    const std::optional<web::URLRequest>& request() const { return m_request; }
    const ui::Size& layoutSize() const { return m_layoutSize; }
    bool loadFinished() const { return m_loadFinished; }
    std::shared_ptr<ui::View> rootView() const { return m_rootView.lock(); }
    const std::string& customUserAgent() const { return m_customUserAgent; }
    void setCustomUserAgent(std::string agent) { m_customUserAgent = std::move(agent); }
    // The root font size for "rem".
    double htmlFontSize();
    // The input that last took the keyboard (set by the inputs; held weakly).
    std::shared_ptr<QNTPageInput> currentInput() const { return m_currentInput.lock(); }
    void setCurrentInput(const std::shared_ptr<QNTPageInput>& input) { m_currentInput = input; }

    // Components and the script ------------------------------------------------------------------------
    std::optional<base::Value> _componentFireEvent(const std::optional<std::string>& ref,
        const std::string& event, const std::optional<base::Value>& param);
    std::optional<base::Value> _componentInvokeJSMethod(
        const std::string& ref, const std::string& method, const std::optional<base::Value>& param);
    std::optional<base::Value> getTemplateData(
        const std::string& templateJs, const base::Value& item, int64_t row, int64_t section);
    std::optional<std::string> invokeCreateCell(const std::vector<base::Value>& args);
    void invokeUpdateCell(const std::vector<base::Value>& args);
    void _addRootView(const std::shared_ptr<ui::View>& view);
    void _rootViewFrameDidCalculated(const ui::Rect& frame);

    // The pages whose view is in a window and not hidden, in the order they were made (what a
    // program waiting for its start page looks at).
    static std::vector<std::shared_ptr<QNTPageView>> pagesOnScreen();

    // Makes the root scroll view of every page (a plain scroll view unless the keyboard-avoiding
    // one of the scroll components installs itself).
    static base::HookPoint<std::shared_ptr<ui::ScrollView>(const ui::Rect& frame)>& rootScrollViewHook();

    // A bounds size other than the one last laid out at: "onresize" (not for the first size) and
    // a new layout of the root on the next frame.
    void _startLayoutIfNeed();

private:
    void registerDocumentBridge();
    void loadJSFramework();
    void resetContent();
    void didStartLoad();
    void didUpdateProgress(float progress);
    void loadFileData(std::optional<std::string> text);
    void didFinishLoad();
    void loadStartScript();
    void fireLifecycle(const char* lower, const char* camel, const std::optional<base::Value>& param);
    std::string readPageFile(const std::string& path) const;

    std::shared_ptr<XQPageContext> m_pageContext;
    std::shared_ptr<QNTPageRootView> m_view;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::unique_ptr<QNTCoreBridge> m_bridge;
    std::shared_ptr<QNTComponentManager> m_componentManager;
    std::unique_ptr<QNTStyleManager> m_styleManager;
    std::optional<std::string> m_url;
    std::optional<web::URLRequest> m_request;
    ui::Size m_layoutSize;
    std::weak_ptr<ui::View> m_rootView;
    std::weak_ptr<QNTPageInput> m_currentInput;
    std::shared_ptr<XQURLDownloadTask> m_downloadTask;
    bool m_loadFinished { false };
    bool m_shouldNotifyOnShow { false };
    bool m_shouldNotifyOnTabItemTap { false };
    std::optional<base::Value> m_onTabItemTapItem;
    std::weak_ptr<XQNativeViewDelegate> m_delegate;
    std::string m_customUserAgent;
    uint64_t m_loadGeneration { 0 };
};
