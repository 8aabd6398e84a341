/*
 * Registers the "audio" tag and drives its player view from the page's side. Script calls come in
 * as play and pause, attribute changes go to the base class and then to the player through
 * QNTMediaComponentSupport, and the player's reports come back through the delegate set in
 * loadContentView. The player exists only after loadContentView, so the methods that use it test
 * for it first.
 */
#include "native/components/basic/media/QNTAudioComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTStringUtils.h"

XQ_REGISTER_CLASS(QNTAudioComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_play:", [](QNTAudioComponent& self, XQValue argument) {
        self.jsmethod_play(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_pause:", [](QNTAudioComponent& self, XQValue argument) {
        self.jsmethod_pause(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("audio", QNTAudioComponent);

void QNTAudioComponent::loadContentView()
{
    m_audioPlayerView = QNTAudioView::create();
    // This pointer shares the component's ownership count while pointing at its delegate base, so
    // no second count is made for one object.
    m_audioPlayerView->setDelegate(std::shared_ptr<QNTMediaPlayerDelegate>(
        sharedComponent(), static_cast<QNTMediaPlayerDelegate*>(this)));
    setContentView(m_audioPlayerView);
}

void QNTAudioComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    // Only the absence of the attribute hides the component here; its value is read in
    // setAttribute.
    if (!stringValueForKey(attributes(), "controls"))
        _setHidden(true);
}

void QNTAudioComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (!m_audioPlayerView)
        return;
    if (auto controls = stringValueForKey(changed, "controls")) {
        bool shown = QNTString::htmlBoolValue(*controls);
        m_audioPlayerView->setControls(shown);
        _setHidden(!shown);
    }
    QNTMediaComponentSupport::applyPlayerAttributes(*m_audioPlayerView, changed, pageContext().get());
}

std::optional<base::Value> QNTAudioComponent::getAttribute(const std::string& name) const
{
    if (auto value = QNTMediaComponentSupport::readableAttribute(m_audioPlayerView.get(), name))
        return value;
    return QNTComponent::getAttribute(name);
}

void QNTAudioComponent::dispose()
{
    // The player drops its item and timer before the base class is torn down.
    if (m_audioPlayerView)
        m_audioPlayerView->dispose();
    QNTComponent::dispose();
}

// view() is called for its effect alone, before the player is tested.
void QNTAudioComponent::jsmethod_play(const std::shared_ptr<QNTMethodContext>&)
{
    (void)view();
    if (m_audioPlayerView)
        m_audioPlayerView->play();
}

void QNTAudioComponent::jsmethod_pause(const std::shared_ptr<QNTMethodContext>&)
{
    (void)view();
    if (m_audioPlayerView)
        m_audioPlayerView->pause();
}

// The two picture sizes are ignored.
void QNTAudioComponent::onLoadedMetadata(float duration, float, float)
{
    fire("loadedmetadata", base::Value { { "duration", static_cast<double>(duration) } });
}
