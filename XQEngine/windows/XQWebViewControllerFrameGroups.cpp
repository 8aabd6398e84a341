// A window's frame groups: opening, paging, changing and closing them for the bridge's calls,
// the groups of native pages, and the parts of frame lookup and page reports that cover groups.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"

#include <atomic>

namespace {

// A process-unique name for a group that a native page's component owns.
std::string uniqueGroupName()
{
    // The value is incremented before use, so the first name is "XQFrameGroup-1". The atomic
    // counter is shared by all windows, so two of them never get the same number.
    static std::atomic<uint64_t> counter { 0 };
    return "XQFrameGroup-" + std::to_string(++counter);
}

// A missing name reads as "". openFrameGroup then ignores the call, while frameGroupForCall goes
// on to look for the group that holds the calling page.
std::string nameOf(const base::Value& param)
{
    return stringValueForKey(param, "name", "");
}

} // namespace

// Bridge calls -------------------------------------------------------------------------------------

void XQWebViewController::openFrameGroup(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    std::string name = nameOf(param);
    if (name.empty())
        return;
    // Opening a name that is already registered only unhides the group and raises it. The call's
    // rect, frames and index are not read, and the handler keeps answering the context of the
    // first open.
    if (auto existing = m_frameGroupDict.find(name); existing != m_frameGroupDict.end()) {
        const auto& group = existing->second;
        group->setHidden(false);
        if (auto superview = group->superview())
            superview->bringSubviewToFront(group.get());
        return;
    }

    std::optional<std::string> baseUrl = callingPageURL(context);
    const base::Value* fixedOn = objectForKey(param, "fixedOn");
    // The host is looked up here only for its size. addSubview resolves the same name again below,
    // and a missing fixedOn goes in as a null value, which getViewByName turns into the default
    // host.
    auto host = getViewByName(fixedOn ? *fixedOn : base::Value());
    std::string background = stringValueForKey(param, "background", "");
    // A valid colour is kept as text. Anything else is resolved as an address against the calling
    // page's URL and widget, and becomes an empty string when that gives nothing.
    if (!background.empty() && !XQAppUtils::isValidColor(background)) {
        auto page = callingPage(context);
        background
            = XQPathConfinement::addressForReading(background, baseUrl, page ? page->widget() : nullptr)
                  .value_or(std::string());
    }
    base::Value frames = arrayValueForKey(param, "frames", base::Value::array());
    // The index is cast to size_t below, so it must not be negative: -1 would turn into the
    // largest size_t.
    int64_t index = integerValueForKey(param, "index", base::NumberKind::Index, 0);
    bool scrollEnabled = boolValueForKey(param, "scrollEnabled", true);
    int64_t preload = integerValueForKey(param, "preload", base::NumberKind::Count, 1);
    base::Value rect = dictValueForKey(param, "rect", base::Value::object());

    ui::Rect frame;
    if (host) {
        XQRect relative = rectValueRelativeToSuperView(rect, host->bounds().width(), host->bounds().height());
        frame = ui::Rect(relative.x, relative.y, relative.width, relative.height);
    }
    auto group = XQFrameGroupView::initWithFrame(frame, pageContext());
    // From here on, calls that give this name, and lookups that walk the groups, reach the new
    // group.
    m_frameGroupDict[name] = group;
    addSubview(group, fixedOn ? *fixedOn : base::Value(), true);
    // Entries are copied one by one into the group's own rect, so keys the call leaves out keep
    // the values the group already has.
    for (const auto& [key, value] : rect.items())
        group->rect()[key] = value;
    XQViewLayout::addConstraintsWithRect(*group, group->rect());

    group->setOpenBaseUrl(baseUrl);
    // The handler captures the context by value, which keeps it alive so that it can still be
    // answered after this call returns. The last argument is false here, whereas the one-time
    // answer in animation passes true.
    group->setFrameGroupHandler([context](std::size_t shown, const std::optional<std::string>& frameName) {
        base::Value answer = base::Value::object();
        answer["index"] = static_cast<uint64_t>(shown);
        if (frameName)
            answer["name"] = *frameName;
        context->callbackWithRet(answer, std::nullopt, false);
    });
    group->setName(name);
    group->setPreload(preload);
    group->setPreloadMode(XQFrameGroupView::PreloadMode::Next);
    group->setCurrentIndex(static_cast<std::size_t>(index));
    group->setFrameDataArray(frames);
    group->setScrollEnabled(scrollEnabled);
    XQViewLayout::setBackground(*group, base::Value(background));
    // Loading starts last, after the base URL, handler, preload, index and frame data are in
    // place.
    group->startLoad();
}

// A given name decides alone: if it is unknown the result is null, with no fallback to the calling
// page. Without a name, the groups are searched for the one that contains the calling page.
std::shared_ptr<XQFrameGroupView> XQWebViewController::frameGroupForCall(
    const std::shared_ptr<XQModuleMethodContext>& context) const
{
    if (!context)
        return nullptr;
    std::string name = nameOf(context->param());
    if (!name.empty()) {
        auto found = m_frameGroupDict.find(name);
        return found != m_frameGroupDict.end() ? found->second : nullptr;
    }
    auto page = callingPage(context);
    if (!page)
        return nullptr;
    for (const auto& [groupName, group] : m_frameGroupDict) {
        for (const auto& frame : group->allFrame()) {
            // Pages are compared by identity, since frames in different groups may share a name.
            if (frame.get() == page.get())
                return group;
        }
    }
    return nullptr;
}

void XQWebViewController::closeFrameGroup(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto group = frameGroupForCall(context);
    if (!group)
        return;
    // The name is copied before dispose, because it is the key for the erase below. The local
    // shared_ptr keeps the group alive until the end.
    std::string name = group->name();
    group->dispose();
    group->removeFromSuperview();
    auto found = m_frameGroupDict.find(name);
    // The entry goes only if it still holds this very group. Otherwise the dictionary is scanned
    // by object, so another group registered under that name is left alone.
    if (found != m_frameGroupDict.end() && found->second == group)
        m_frameGroupDict.erase(found);
    else
        std::erase_if(m_frameGroupDict, [&](const auto& entry) { return entry.second == group; });
}

void XQWebViewController::setFrameGroupIndex(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto group = frameGroupForCall(context);
    if (!group)
        return;
    const base::Value& param = context->param();
    // A negative index stays negative and shows nothing.
    group->showFrameAtIndex(integerValueForKey(param, "index", base::NumberKind::Quantity, -1),
        boolValueForKey(param, "scroll", false), boolValueForKey(param, "reload", false),
        stringValueForKey(param, "url"), callingPageURL(context));
}

void XQWebViewController::setFrameGroupAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto group = frameGroupForCall(context);
    if (!group)
        return;
    const base::Value& param = context->param();
    // Each attribute is applied only when its key is present, and the current state serves as the
    // fallback value.
    if (objectForKey(param, "hidden"))
        group->setHidden(boolValueForKey(param, "hidden", group->isHidden()));
    if (objectForKey(param, "scrollEnabled"))
        group->setScrollEnabled(boolValueForKey(param, "scrollEnabled", group->scrollEnabled()));
    if (const base::Value* rect = objectForKey(param, "rect"); rect && rect->is_object()) {
        // The given keys are merged into the stored rect before the constraints are rebuilt from
        // it, so a call with a single key changes that one and keeps the rest.
        for (const auto& [key, value] : rect->items())
            group->rect()[key] = value;
        XQViewLayout::addConstraintsWithRect(*group, group->rect());
    }
    std::string background = stringValueForKey(param, "background", "");
    // An empty or missing background leaves the present one as it is, unlike openFrameGroup, which
    // sets the background in either case.
    if (!background.empty()) {
        if (!XQAppUtils::isValidColor(background)) {
            auto module = context->module();
            background = (module ? module->getPathWithXQSchemeURL(background) : std::nullopt)
                             .value_or(std::string());
        }
        XQViewLayout::setBackground(*group, base::Value(background));
    }
}

// Groups of native pages ---------------------------------------------------------------------------

std::shared_ptr<XQFrameGroupView> XQWebViewController::embeddedFrameGroupWithBaseUrl(
    const std::optional<std::string>& baseUrl)
{
    // The group starts with an empty rect and is not added to a view here; placing it is up to the
    // caller. Registering it under a generated name lets getFrame, allFrames and memory warnings
    // reach its pages.
    auto group = XQFrameGroupView::initWithFrame(ui::Rect(), pageContext());
    std::string name = uniqueGroupName();
    group->setName(name);
    m_frameGroupDict[name] = group;
    group->setOpenBaseUrl(baseUrl);
    group->setPreloadMode(XQFrameGroupView::PreloadMode::Next);
    XQViewLayout::setXq_constraintDisabled(*group, true);
    return group;
}

void XQWebViewController::removeFrameGroup(const std::shared_ptr<XQFrameGroupView>& frameGroup)
{
    if (!frameGroup)
        return;
    // Unlike closeFrameGroup, this does not take the view out of its superview. Entries are erased
    // by object, so the group's name does not matter.
    frameGroup->dispose();
    std::erase_if(m_frameGroupDict, [&](const auto& entry) { return entry.second == frameGroup; });
}

// Lookup over groups -------------------------------------------------------------------------------

std::shared_ptr<XQWebView> XQWebViewController::getFrame(
    const base::Value& name, bool excludeFrameGroup) const
{
    if (!name.is_string())
        return nullptr;
    const std::string& text = name.get_ref<const std::string&>();
    // The window's own frames come first, so one of them hides a group page of the same name.
    // Among groups, the first match in dictionary order wins.
    if (auto found = m_frameDict.find(text); found != m_frameDict.end())
        return found->second;
    if (excludeFrameGroup)
        return nullptr;
    for (const auto& [groupName, group] : m_frameGroupDict) {
        if (auto frame = group->getFrame(text))
            return frame;
    }
    return nullptr;
}

std::vector<std::shared_ptr<XQWebView>> XQWebViewController::allFrames() const
{
    // The result holds its own shared pointers, so a caller can close frames while walking it
    // without upsetting the loop.
    std::vector<std::shared_ptr<XQWebView>> frames;
    for (const auto& [name, frame] : m_frameDict)
        frames.push_back(frame);
    for (const auto& [name, group] : m_frameGroupDict) {
        for (const auto& frame : group->allFrame())
            frames.push_back(frame);
    }
    return frames;
}

bool XQWebViewController::isInFrameGroup(const XQWebView& frame) const
{
    if (frame.frameGroup())
        return true;
    // The scan catches a page that a group lists although the page itself has no link to a group.
    // closeFrame and removeFrame rely on this answer to leave group pages alone.
    for (const auto& [name, group] : m_frameGroupDict) {
        for (const auto& member : group->allFrame()) {
            if (member.get() == &frame)
                return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<XQWebView>> XQWebViewController::shownPages() const
{
    std::vector<std::shared_ptr<XQWebView>> pages;
    if (m_webView)
        pages.push_back(m_webView);
    for (const auto& [name, frame] : m_frameDict)
        pages.push_back(frame);
    for (const auto& [name, group] : m_frameGroupDict) {
        // A group contributes only its current page, and nothing when no page exists at that
        // index.
        if (auto frame = group->getFrameAtIndex(group->currentIndex()))
            pages.push_back(frame);
    }
    return pages;
}

void XQWebViewController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
    for (const auto& [name, group] : m_frameGroupDict)
        group->didReceiveMemoryWarning();
}

void XQWebViewController::disposeFramesAndGroups()
{
    // Both dictionaries are emptied before anything is disposed, so a lookup or erase made during
    // dispose cannot touch the container being walked. The clear after the move is needed because
    // a moved-from container has no guaranteed content.
    auto frames = std::move(m_frameDict);
    m_frameDict.clear();
    for (const auto& [name, frame] : frames) {
        frame->dispose();
        frame->removeFromSuperview();
    }
    auto groups = std::move(m_frameGroupDict);
    m_frameGroupDict.clear();
    for (const auto& [name, group] : groups) {
        group->dispose();
        group->removeFromSuperview();
    }
}
