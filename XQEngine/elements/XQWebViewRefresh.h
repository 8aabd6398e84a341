#pragma once

#include "XQEngine/bridge/XQWebView.h"
#include "platform/ui/View.h"

#include <memory>

class XQMethodContext;
class XQProgress;
class XQRefreshFooter;
class XQRefreshHeader;
class XQRefreshHeaderSwipe;

// The page's thin load bar along its top edge: a coloured bar whose width follows the progress,
// transparent at 0 and at 1. Takes no touches.
class XQWebViewProgressView final : public ui::View {
public:
    static constexpr double barAnimationDuration = 0.27;

    explicit XQWebViewProgressView(const ui::Rect& frame = {});

    void setProgress(float progress) { setProgress(progress, false); }
    void setProgress(float progress, bool animated);
    float progress() const { return m_progress; }
    void setProgressColor(const ui::Color& color);
    const std::shared_ptr<ui::View>& progressBarView() const { return m_progressBarView; }

private:
    std::shared_ptr<ui::View> m_progressBarView;
    float m_progress = 0;
};

// What a page shows around its scroll view: the pull-to-refresh header ("pull" or "swipe"
// style), the load-more footer, and the load indicator (a centred progress box, or the bar for
// "progress" {"type": "page"}). One per page, made on first use; the page's refresh methods of kiv
// and its load events reach it. Main thread only.
class XQWebViewRefresh {
public:
    // The page's (made when missing); existing() answers null when there is none.
    static std::shared_ptr<XQWebViewRefresh> forPage(XQWebView& page);
    static std::shared_ptr<XQWebViewRefresh> existing(const XQWebView& page);
    // Puts the load indicator on the page's load events (XQWebView::loadFeedback) and the end of
    // the modules' refresh headers on XQWebView::endRefreshHeader; once.
    static void install();
    // Ends every refresh header the page's modules draw: the page stops scrolling and each module
    // instance is sent refreshHeaderLoadDone (a new-form call with an empty context when it has
    // one, else the older form). Run when a main document has loaded and when a load fails.
    static void endModuleHeaders(XQWebView& page);

    explicit XQWebViewRefresh(XQWebView& page);

    // The page's refresh calls, each with its call context (parameters and answer).
    void setRefreshHeaderInfo(const std::shared_ptr<XQMethodContext>& context);
    void setCustomRefreshHeaderInfo(const std::shared_ptr<XQMethodContext>& context)
    {
        setRefreshHeaderInfo(context);
    }
    void refreshHeaderLoading(const std::shared_ptr<XQMethodContext>& context);
    void refreshHeaderLoadDone(const std::shared_ptr<XQMethodContext>& context);
    void setRefreshFooterInfo(const std::shared_ptr<XQMethodContext>& context);
    void refreshFooterLoading(const std::shared_ptr<XQMethodContext>& context);
    void refreshFooterLoadDone(const std::shared_ptr<XQMethodContext>& context);

    // The load indicator: shown when a load starts and on every progress report, hidden when the
    // load ends; the bar follows the progress.
    void showProgressView();
    void hideProgressView();
    void updateProgressView(float progress);

    const std::shared_ptr<XQRefreshHeader>& refreshHeader() const { return m_refreshHeader; }
    const std::shared_ptr<XQRefreshHeaderSwipe>& refreshHeaderSwipe() const { return m_refreshHeaderSwipe; }
    const std::shared_ptr<XQRefreshFooter>& refreshFooter() const { return m_refreshFooter; }
    const std::shared_ptr<XQProgress>& progressView() const { return m_progressView; }
    const std::shared_ptr<XQWebViewProgressView>& webViewProgressView() const
    {
        return m_webViewProgressView;
    }

private:
    bool isSwipeStyle() const;
    void setRefreshHeaderPullInfo(const std::shared_ptr<XQMethodContext>& context);
    void setRefreshHeaderSwipeInfo(const std::shared_ptr<XQMethodContext>& context);
    bool makePullHeader();
    bool makeSwipeHeader();
    bool makeFooter();
    std::shared_ptr<ui::Image> imageForParameter(const base::Value& param) const;

    std::weak_ptr<XQWebView> m_page;
    std::shared_ptr<XQRefreshHeader> m_refreshHeader;
    std::shared_ptr<XQRefreshHeaderSwipe> m_refreshHeaderSwipe;
    std::shared_ptr<XQRefreshFooter> m_refreshFooter;
    std::shared_ptr<XQProgress> m_progressView;
    std::shared_ptr<XQWebViewProgressView> m_webViewProgressView;
};
