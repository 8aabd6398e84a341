/*
 * Turns the page's attribute texts into typed player settings, and the player's state and reports
 * into values and events for the script. A change runs through applyPlayerAttributes, which parses
 * each text present and calls the matching setter. In the other direction, the delegate methods
 * build a detail object and hand it to fire, which drops it unless the page listens.
 */
#include "native/components/basic/media/QNTMediaComponentSupport.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/Numbers.h"
#include "platform/media/MediaAddress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A number text of the page as a finite number of the kind (all of which a float holds).
std::optional<double> numberFor(const base::Value& changed, std::string_view key, base::NumberKind kind)
{
    auto text = stringValueForKey(changed, key);
    if (!text)
        return std::nullopt;
    return base::boundedNumber(std::string_view(*text), kind);
}

std::optional<bool> boolFor(const base::Value& changed, std::string_view key)
{
    auto text = stringValueForKey(changed, key);
    if (!text)
        return std::nullopt;
    return QNTString::htmlBoolValue(*text);
}

// A number for the page: not a number becomes null in the JSON the script gets.
base::Value secondsValue(float seconds)
{
    // JSON has no form for NaN or infinity, so these must not pass as numbers.
    return std::isfinite(seconds) ? base::Value(static_cast<double>(seconds)) : base::Value(nullptr);
}

} // namespace

namespace QNTMediaComponentSupport {

std::optional<std::string> playableAddress(const QNTPageContext* pageContext, std::string_view text)
{
    // None and an empty text act differently later: with none the player has nothing to load,
    // while an empty text makes startLoad report the refused address error.
    if (text.empty())
        return std::nullopt;
    // Without a page context no file can be resolved, so the lookup answers none.
    return media::MediaAddress::playableAddress(text, [pageContext](std::string_view file) {
        return pageContext ? pageContext->getPathWithXQSchemeURL(file) : std::nullopt;
    });
}

void applyPlayerAttributes(
    QNTMediaPlayerView& view, const base::Value& changed, const QNTPageContext* pageContext)
{
    // Each test is on the optional, not on the value inside it, so an attribute that reads as
    // false still reaches its setter.
    if (auto value = boolFor(changed, "autoplay"))
        view.setAutoplay(*value);
    if (auto value = boolFor(changed, "loop"))
        view.setLoop(*value);
    if (auto value = boolFor(changed, "muted"))
        view.setMuted(*value);
    if (auto value = boolFor(changed, "preload"))
        view.setPreload(*value);
    // Positions are quantities, not durations: an item may run for hours.
    if (auto value = numberFor(changed, "initial-time", base::NumberKind::Quantity); value && *value >= 0)
        view.setInitialTime(static_cast<float>(*value));
    if (auto value = numberFor(changed, "currentTime", base::NumberKind::Quantity))
        view.setCurrentTime(static_cast<float>(*value));
    if (auto value = numberFor(changed, "playbackRate", base::NumberKind::Scale))
        view.setPlaybackRate(static_cast<float>(*value));
    // The source goes last because setSrc may start loading at once: autoplay and the initial time
    // from the same change must already be set.
    if (auto value = stringValueForKey(changed, "src"))
        view.setSrc(playableAddress(pageContext, *value));
}

std::optional<base::Value> readableAttribute(const QNTMediaPlayerView* view, const std::string& name)
{
    if (name == "duration")
        return secondsValue(view ? view->duration() : 0);
    // Not a number before anything is loaded: the script reads NaN (a number Value keeps it).
    if (name == "currentTime")
        return base::Value(static_cast<double>(view ? view->currentTime() : std::numeric_limits<float>::quiet_NaN()));
    // None lets the component ask its base class for the name.
    return std::nullopt;
}

} // namespace QNTMediaComponentSupport

void QNTMediaComponentEvents::fire(const char* name, base::Value detail)
{
    QNTComponent& component = eventComponent();
    // The list is read for each report rather than kept, and an unheard event costs no call into
    // the component.
    const auto& listened = component.events();
    if (std::find(listened.begin(), listened.end(), name) == listened.end())
        return;
    component.fireEvent(name, std::optional<base::Value>(std::move(detail)));
}

void QNTMediaComponentEvents::onTimeUpdate(float currentTime, float duration)
{
    // A live stream has no total, so twelve seconds in the page gets 12 and null.
    fire("timeupdate",
        base::Value { { "currentTime", secondsValue(currentTime) }, { "duration", secondsValue(duration) } });
}

void QNTMediaComponentEvents::onError(const std::optional<std::string>& error)
{
    // A missing message becomes an empty text, so "msg" is a string in each case.
    fire("error", base::Value { { "msg", error.value_or(std::string()) } });
}

void QNTMediaComponentEvents::onProgress(float buffered)
{
    // The player passes a percentage: half loaded arrives as 50, not 0.5.
    fire("progress", base::Value { { "buffered", static_cast<double>(buffered) } });
}
