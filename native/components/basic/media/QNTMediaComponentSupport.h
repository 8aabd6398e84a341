#pragma once

#include "native/components/basic/media/QNTVideoView.h"
#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

class QNTComponent;
class QNTPageContext;

// What the "video" and "audio" components share: the page's media address gate, the player
// attributes, the readable attributes and the player's reports turned into script events.
namespace QNTMediaComponentSupport {

// The address the player opens for a page's text: MediaAddress::playableAddress with the page's
// confinement (QNTPageContext::getPathWithXQSchemeURL). An empty text for a refused address,
// none for an empty one.
std::optional<std::string> playableAddress(const QNTPageContext* pageContext, std::string_view text);

// "autoplay", "loop", "muted", "preload", "initial-time", "currentTime", "playbackRate" and
// "src", in this order, each only when `changed` holds it.
void applyPlayerAttributes(
    QNTMediaPlayerView& view, const base::Value& changed, const QNTPageContext* pageContext);

// "duration" (0 until the metadata) and "currentTime" (null, not a number, while nothing is
// loaded) from the view (none yet: nothing loaded); none for another name.
std::optional<base::Value> readableAttribute(const QNTMediaPlayerView* view, const std::string& name);

} // namespace QNTMediaComponentSupport

// The player's reports as the component's events, each fired only while the page listens to it:
// "canplay", "play", "pause", "ended", "timeupdate" {"currentTime", "duration"}, "waiting",
// "error" {"msg"}, "progress" {"buffered"}; "loadedmetadata" is the component's own.
class QNTMediaComponentEvents : public QNTVideoPlayerDelegate {
public:
    void onCanPlay() override { fire("canplay"); }
    void onPlay() override { fire("play"); }
    void onPause() override { fire("pause"); }
    void onEnded() override { fire("ended"); }
    void onTimeUpdate(float currentTime, float duration) override;
    void onWaiting() override { fire("waiting"); }
    void onError(const std::optional<std::string>& error) override;
    void onProgress(float buffered) override;

protected:
    virtual QNTComponent& eventComponent() = 0;
    void fire(const char* name, base::Value detail = base::Value::object());
};
