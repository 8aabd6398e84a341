/*
 * Stands in for a native page engine: it builds real views but loads nothing and runs no script.
 * initWithFrame makes the views and enters the page in a static list, through which a test reaches
 * pages that other code created. The page then adds a line to its log for each show, hide and tab
 * tap, in the order they arrive. The destructor takes the page off the list again.
 */
#pragma once

#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "platform/base/Value.h"
#include "platform/js/Context.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A native page engine that runs nothing and records what its page is told (shown, hidden, its
// tab tapped). A suite that uses it registers it once: XQ_REGISTER_CLASS(RecordingNativePage, XQObject) {}.
class RecordingNativePage : public XQNativePageEngine {
public:
    void initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>&) override
    {
        m_view = ui::View::create(frame);
        // The scroll view takes the page's size but a default origin, since its frame is relative
        // to m_view and not to the page's parent.
        m_scrollView = ui::ScrollView::create(ui::Rect(ui::Point(), frame.size));
        m_view->addSubview(m_scrollView);
        pages().push_back(this);
    }
    // The list holds plain pointers and owns nothing, so a page must leave it before it is gone.
    ~RecordingNativePage() override { std::erase(pages(), this); }
    std::shared_ptr<ui::View> pageView() override { return m_view; }
    void setDelegate(std::weak_ptr<XQNativeViewDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    // Points at a member, so it is valid only as long as the page.
    js::Context* jsContext() override { return &context; }
    void loadRequest(const web::URLRequest&) override { }
    void loadHTMLString(const std::string&, const std::optional<std::string>&) override { }
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string&) override
    {
        return std::nullopt;
    }
    void evaluateJavaScript(const std::string&, web::EvaluateCompletion completion) override
    {
        // Answers before returning, with a null value and no error, so a caller that waits for the
        // completion is not left hanging.
        if (completion)
            completion(base::Value(), std::nullopt);
    }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return m_scrollView; }

    void onShow() override { log.push_back("show"); }
    void onHide() override { log.push_back("hide"); }
    void onTabItemTap(const base::Value& info) override { log.push_back("tap " + info.dump()); }

    static std::vector<RecordingNativePage*>& pages()
    {
        // A static inside an inline function is one object for the whole program, so every source
        // file including this header sees the same list.
        static std::vector<RecordingNativePage*> all;
        return all;
    }

    js::Context context;
    std::vector<std::string> log;

private:
    std::shared_ptr<ui::View> m_view;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::weak_ptr<XQNativeViewDelegate> m_delegate;
};

