#pragma once

#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KIVWebView;
class XQPageContext;

// A horizontally paged strip of frames: one page per entry of a list of frame attribute
// dictionaries, each page a frame page container (KIVWebView of the kind XQPageKind::Frame) made only when
// the page is first needed and kept until the list is replaced or the group is disposed. The user pages by
// swiping (a page counts as reached once half of it shows, already while the finger drags); owners
// page by index. Every change of the shown page loads it, reports (index, name) through
// frameGroupHandler and loads neighbours by the preload mode.
//
// Owners: a window's frame-group operations, the tab layout window and the native page engine's
// frame-group component. Main thread only.
class XQFrameGroupView : public ui::View, public ui::ScrollViewDelegate {
public:
    // Index of the page now shown and the "name" of its entry (none when the entry is not a
    // dictionary or has no text name).
    using FrameGroupHandler = std::function<void(std::size_t index, const std::optional<std::string>& name)>;

    // Which neighbours of the shown page are loaded with it.
    enum class PreloadMode : unsigned { None = 0, Previous = 1, Next = 2, Both = 3 };

    static std::shared_ptr<XQFrameGroupView> initWithFrame(
        const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext);
    XQFrameGroupView(const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext);
    ~XQFrameGroupView() override;

    // Fields -------------------------------------------------------------------------------------
    bool scrollEnabled() const { return m_scrollEnabled; }
    // Also switches the scroll view's scrolling.
    void setScrollEnabled(bool enabled);
    bool isScrollingAnimation() const { return m_isScrollingAnimation; }
    void setIsScrollingAnimation(bool animating) { m_isScrollingAnimation = animating; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // One entry per page (an array value); an entry that is not a dictionary is an empty page.
    const base::Value& frameDataArray() const { return m_frameDataArray; }
    // Takes a copy as the page list (anything but an array counts as an empty list); frames made so
    // far are disposed and removed. currentIndex stays.
    void setFrameDataArray(const base::Value& frames);
    std::size_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::size_t index) { m_currentIndex = index; }
    int64_t preload() const { return m_preload; }
    void setPreload(int64_t preload) { m_preload = preload; }
    PreloadMode preloadMode() const { return m_preloadMode; }
    void setPreloadMode(PreloadMode mode) { m_preloadMode = mode; }
    // The group's layout rectangle dictionary (empty until written).
    base::Value& rect() { return m_rect; }
    void setRect(base::Value rect);
    const std::shared_ptr<XQPageContext>& pageContext() const { return m_pageContext; }
    void setPageContext(std::shared_ptr<XQPageContext> context) { m_pageContext = std::move(context); }
    const std::optional<std::string>& openBaseUrl() const { return m_openBaseUrl; }
    void setOpenBaseUrl(std::optional<std::string> url) { m_openBaseUrl = std::move(url); }
    const FrameGroupHandler& frameGroupHandler() const { return m_frameGroupHandler; }
    void setFrameGroupHandler(FrameGroupHandler handler) { m_frameGroupHandler = std::move(handler); }
    // The paging scroll view (the group's only subview).
    const std::shared_ptr<ui::ScrollView>& scrollView();
    // The frames made so far, by page index.
    const std::map<std::size_t, std::shared_ptr<KIVWebView>>& frameDict() const { return m_frameDict; }
    std::size_t pageCount() const;

    // Paging ---------------------------------------------------------------------------------------
    // Lays out and shows the current page (an index past the end becomes 0). Nothing for an empty
    // list.
    void startLoad();
    void showFrameAtIndex(int64_t index, bool animated, bool reload);
    // Index out of range (negative included) does nothing. The current index only reloads or loads
    // the URL in place; another one scrolls there and, when not animated, reports at once,
    // animated when the scroll animation ends.
    void showFrameAtIndex(int64_t index, bool animated, bool reload, const std::optional<std::string>& url,
        const std::optional<std::string>& baseUrl);
    void loadFrameAtIndex(int64_t index, bool reload);
    // Makes and loads the page's frame on first use; a URL replaces the entry's "url" for good and
    // loads in the frame; reload without a URL reloads an existing frame.
    void loadFrameAtIndex(int64_t index, bool reload, const std::optional<std::string>& url,
        const std::optional<std::string>& baseUrl);
    // Up to `preload` pages before the index (no wrap) / after it (wrapping to the first pages),
    // each page once at most.
    void loadPrevFrameAtIndex(std::size_t index);
    void loadNextFrameAtIndex(std::size_t index);
    // The preload lowered to what the data holds: 0 for a negative one, at most the page count.
    std::size_t preloadedPages() const;
    // Loads the current page, reports it, then preloads by the mode.
    void didFrameGroupIndexChanged();
    void sendResult();

    // Lookup ---------------------------------------------------------------------------------------
    // The first made frame (by page index) whose viewName is `name`.
    std::shared_ptr<KIVWebView> getFrame(const std::string& name) const;
    std::shared_ptr<KIVWebView> getFrameAtIndex(std::size_t index) const;
    std::vector<std::shared_ptr<KIVWebView>> allFrame() const;

    // Ends every frame; the owner removes the group and uses it no more.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    void layoutSubviews() override;
    void didReceiveMemoryWarning() { }

    // Swipe tracking -------------------------------------------------------------------------------
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    // A drag that stops an animated page change takes it over: the group reports the page where
    // the content comes to rest.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    // The page at least half visible at the scroll view's offset; a new, valid one becomes current.
    void handleScroll(ui::ScrollView& scrollView);
    // floor((x - w/2) / w) + 1 truncated to 32 bits; 0 for a width of 0.
    static int32_t pageForOffset(double offsetX, double width);

private:
    ui::Rect pageFrame(std::size_t index) const;
    void layoutScrollContent();
    // Moves the content to the page: animated, the change is taken up when the animation ends;
    // otherwise, or with nothing to animate, at once.
    void scrollToPage(std::size_t page, bool animated);
    std::shared_ptr<KIVWebView> makeFrame(
        std::size_t index, const base::Value& entry, const std::optional<std::string>& baseUrl);
    void disposeFrames();
    void endEditing();
    void takeUpInterruptedAnimation(ui::ScrollView& scrollView);
    std::shared_ptr<XQFrameGroupView> self();

    bool m_scrollEnabled = true;
    bool m_isScrollingAnimation = false;
    bool m_dragInterruptedAnimation = false;
    // The page an animated page change is heading for.
    std::optional<std::size_t> m_animationTargetIndex;
    std::string m_name;
    base::Value m_frameDataArray = base::Value::array();
    std::size_t m_currentIndex = 0;
    int64_t m_preload = 0;
    PreloadMode m_preloadMode = PreloadMode::None;
    base::Value m_rect = base::Value::object();
    std::shared_ptr<XQPageContext> m_pageContext;
    std::optional<std::string> m_openBaseUrl;
    FrameGroupHandler m_frameGroupHandler;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::map<std::size_t, std::shared_ptr<KIVWebView>> m_frameDict;
    bool m_disposed = false;
};
