#pragma once

#include "native/components/basic/media/QNTAudioView.h"
#include "native/components/basic/media/QNTMediaComponentSupport.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

// "audio": a QNTAudioView (the control bar, no picture) as its content view. It applies the
// tag's attributes, answers "duration" and "currentTime", offers "play" and "pause" (neither
// answers) and fires the video's events ("loadedmetadata" with the duration only). Without a
// "controls" attribute it is hidden and takes no room, yet plays.
class QNTAudioComponent : public QNTComponent, public QNTMediaComponentEvents {
public:
    const std::shared_ptr<QNTAudioView>& audioPlayerView() const { return m_audioPlayerView; }

    void loadContentView() override;
    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    void dispose() override;

    void jsmethod_play(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_pause(const std::shared_ptr<QNTMethodContext>& context);

    void onLoadedMetadata(float duration, float width, float height) override;

protected:
    QNTComponent& eventComponent() override { return *this; }

private:
    std::shared_ptr<QNTAudioView> m_audioPlayerView;
};
