/*
 * Wraps a frame group view obtained from the page's window and drives it from attributes and two
 * script calls. loadContentView makes the group; without one, attribute changes stop after the
 * base class and script calls answer with an error. Each script call first makes sure the view is
 * loaded, then checks its parameters, acts and answers once. Frame changes travel the other way,
 * from the group's handler to frameDidChange, which fires the event if the page listens for it.
 */
#include "native/components/basic/QNTFrameGroupComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "native/components/basic/QNTFrameComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTStringUtils.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTFrameGroupComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_load:", [](QNTFrameGroupComponent& self, XQValue argument) {
        self.jsmethod_load(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_setIndex:", [](QNTFrameGroupComponent& self, XQValue argument) {
        self.jsmethod_setIndex(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("frame-group", QNTFrameGroupComponent);

void QNTFrameGroupComponent::loadContentView()
{
    auto window = QNTFrameComponent::windowOf(*this);
    if (!window)
        return;
    m_frameGroup = window->embeddedFrameGroupWithBaseUrl(QNTFrameComponent::pageURLOf(*this));
    if (!m_frameGroup)
        return;
    // The component owns the group and the group keeps this handler, so a strong capture would
    // form a cycle and neither would be freed.
    std::weak_ptr<QNTBaseComponent> weakSelf = sharedBase();
    m_frameGroup->setFrameGroupHandler([weakSelf](std::size_t index, const std::optional<std::string>& name) {
        if (auto self = std::static_pointer_cast<QNTFrameGroupComponent>(weakSelf.lock()))
            self->frameDidChange(index, name);
    });
    setContentView(m_frameGroup);
}

void QNTFrameGroupComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (!m_frameGroup)
        return;
    if (auto text = stringValueForKey(changed, "scrollEnabled"))
        m_frameGroup->setScrollEnabled(QNTString::htmlBoolValue(*text));
    if (changed.contains("preload")) {
        // The requested count is stored apart from the applied one, because frames may arrive
        // later: jsmethod_load applies it again once the new page count is known.
        m_preload = integerValueForKey(changed, "preload", base::NumberKind::Count, 0);
        applyPreload();
    }
    // Where the next "load" starts; a group already showing frames stays where it is.
    if (changed.contains("index")) {
        int64_t index = integerValueForKey(changed, "index", base::NumberKind::Index, 0);
        m_frameGroup->setCurrentIndex(static_cast<std::size_t>(index));
    }
}

void QNTFrameGroupComponent::applyPreload()
{
    // A preload of 5 on a group of 3 frames passes 3, while m_preload stays 5 for a later, longer
    // set of frames.
    m_frameGroup->setPreload(std::min<int64_t>(m_preload, static_cast<int64_t>(m_frameGroup->pageCount())));
}

namespace {

// The calls change the group and answer nothing of their own: a script that gives a callback
// hears once that the call was taken, or why not.
void answerCall(QNTMethodContext& context, bool taken)
{
    if (taken)
        context.callbackWithRet(std::nullopt, std::nullopt, true);
    else
        context.callbackWithRet(std::nullopt, base::Value { { "code", -1 }, { "msg", "param error" } }, true);
}

} // namespace

void QNTFrameGroupComponent::jsmethod_load(const std::shared_ptr<QNTMethodContext>& context)
{
    if (!context)
        return;
    // A script may page its group before the tree is complete: the group is made with the view.
    view();
    // A missing parameter, a missing "frames" or one that is not an array is refused before the
    // group is touched; an empty array is accepted.
    const base::Value* frames = context->param() ? objectForKey(*context->param(), "frames") : nullptr;
    if (!m_frameGroup || !frames || !frames->is_array())
        return answerCall(*context, false);
    // The order matters: the frame data comes first because applyPreload reads the page count, and
    // the preload limit is set before loading starts.
    m_frameGroup->setFrameDataArray(*frames);
    applyPreload();
    m_frameGroup->startLoad();
    answerCall(*context, true);
}

void QNTFrameGroupComponent::jsmethod_setIndex(const std::shared_ptr<QNTMethodContext>& context)
{
    if (!context)
        return;
    view();
    if (!m_frameGroup || !context->param())
        return answerCall(*context, false);
    const base::Value& param = *context->param();
    const base::Value* index = objectForKey(param, "index");
    // Read as a quantity so that a negative index is refused rather than taken as the first.
    std::optional<double> at = index && (index->is_number() || index->is_string())
        ? numberValueForKey(param, "index", base::NumberKind::Quantity)
        : std::nullopt;
    // Accepts 0 up to, but not including, the page count. With 3 frames, 2 is taken while 3 and -1
    // get the error answer, and a group without frames refuses every index.
    if (!at || *at < 0 || *at >= static_cast<double>(m_frameGroup->pageCount()))
        return answerCall(*context, false);
    m_frameGroup->showFrameAtIndex(base::boundedInteger<int64_t>(*at),
        boolValueForKey(param, "scroll", false), boolValueForKey(param, "reload", false),
        stringValueForKey(param, "url"), QNTFrameComponent::pageURLOf(*this));
    answerCall(*context, true);
}

void QNTFrameGroupComponent::frameDidChange(std::size_t index, const std::optional<std::string>& name)
{
    const auto& listened = events();
    if (std::find(listened.begin(), listened.end(), "change") == listened.end())
        return;
    base::Value detail { { "index", index } };
    if (name)
        detail["name"] = *name;
    fireEvent("change", std::optional<base::Value>(std::move(detail)));
}

void QNTFrameGroupComponent::dispose()
{
    QNTComponent::dispose();
    // Moved out first, so the member is already null while the group is taken down and a repeated
    // dispose stops at the check below.
    auto group = std::move(m_frameGroup);
    if (!group)
        return;
    // The window removes the group it made; when no window can be reached, the group is disposed
    // of directly.
    if (auto window = QNTFrameComponent::windowOf(*this))
        window->removeFrameGroup(group);
    else
        group->dispose();
    group->removeFromSuperview();
    setContentView(nullptr);
}
