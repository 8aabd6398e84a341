/*
 * Maps the element's attributes onto a QNTImageView and feeds the size of the loaded image back
 * into layout. setAttribute handles "src" last, so the sizes, mode, cache policy and placeholder
 * of the same change are in place when loadSource starts. Results come back through handleImage,
 * which updates the intrinsic size, asks for layout where needed and fires "load" or "error" once
 * loading is finished. In "widthFix" mode applyWidthFix derives the height from the laid-out
 * width, both when an image arrives and after each layout pass.
 */
#include "native/components/basic/QNTImageComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTImageView.h"
#include "native/components/basic/QNTPageLength.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTStringUtils.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <map>
#include <string_view>

XQ_REGISTER_CLASS(QNTImageComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("img", QNTImageComponent);
QNT_REGISTER_COMPONENT("image", QNTImageComponent);

namespace {

std::optional<ui::ContentMode> contentModeNamed(std::string_view mode)
{
    // "widthFix" shares the mode of "scaleToFill": the height is made to follow the image's
    // proportions, so filling the box does not distort it. An unknown name yields none and the
    // caller keeps its current mode.
    static const std::map<std::string_view, ui::ContentMode> modes = {
        { "scaleToFill", ui::ContentMode::ScaleToFill },
        { "aspectFit", ui::ContentMode::ScaleAspectFit },
        { "aspectFill", ui::ContentMode::ScaleAspectFill },
        { "widthFix", ui::ContentMode::ScaleToFill },
        { "center", ui::ContentMode::Center },
        { "top", ui::ContentMode::Top },
        { "bottom", ui::ContentMode::Bottom },
        { "left", ui::ContentMode::Left },
        { "right", ui::ContentMode::Right },
        { "top left", ui::ContentMode::TopLeft },
        { "top right", ui::ContentMode::TopRight },
        { "bottom left", ui::ContentMode::BottomLeft },
        { "bottom right", ui::ContentMode::BottomRight },
    };
    auto found = modes.find(mode);
    if (found == modes.end())
        return std::nullopt;
    return found->second;
}

std::string formatNumber(double value)
{
    char text[32];
    // Six significant digits without trailing zeros: 133.33333 becomes "133.333" and 150 stays
    // "150".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

QNTImageComponent::QNTImageComponent()
{
    setIntrinsicContentSizeEqualScale(true);
}

void QNTImageComponent::loadContentView()
{
    m_imageView = std::make_shared<QNTImageView>();
    m_imageView->setThumbnail(true);
    m_imageView->setClipsToBounds(true);
    setContentView(m_imageView);
}

std::shared_ptr<ui::Image> QNTImageComponent::getImage() const
{
    return m_imageView ? m_imageView->image() : nullptr;
}

void QNTImageComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto album = stringValueForKey(changed, "album"))
        m_photoAlbum = QNTString::htmlBoolValue(*album);
    // Starts from the current value so that a change naming only one side keeps the other.
    // loadContentView must have run by now, since it makes the image view used here.
    ui::Size preferred = m_imageView->preferredSize();
    if (auto width = stringValueForKey(changed, "width")) {
        // A width the layout already has as determinate wins over the attribute. The preferred
        // size is updated either way, with 0 for text that gives no length; height follows the
        // same rule.
        if (!_widthIsDeterminate())
            _updateWidth(*width);
        preferred.width
            = QNTPageLength::points(*width, pageContext().get(), base::NumberKind::Length).value_or(0);
    }
    if (auto height = stringValueForKey(changed, "height")) {
        if (!_heightIsDeterminate())
            _updateHeight(*height);
        preferred.height
            = QNTPageLength::points(*height, pageContext().get(), base::NumberKind::Length).value_or(0);
    }
    m_imageView->setPreferredSize(preferred);
    if (auto mode = stringValueForKey(changed, "mode")) {
        if (auto contentMode = contentModeNamed(*mode)) {
            m_imageView->setContentMode(*contentMode);
            if (*mode == "widthFix")
                m_widthFix = true;
        }
    }
    if (auto policy = stringValueForKey(changed, "policy"))
        m_imageView->setCachePolicy(*policy);
    if (auto thumbnail = stringValueForKey(changed, "thumbnail"))
        m_imageView->setThumbnail(QNTString::htmlBoolValue(*thumbnail));
    // Only stored here: a new placeholder takes effect with the next "src", because loadSource is
    // what reads it. Without a page context it is cleared.
    if (auto placeholder = stringValueForKey(changed, "placeholder"))
        m_placeholder = pageContext() ? pageContext()->getPathWithXQSchemeURL(*placeholder) : std::nullopt;
    if (auto source = stringValueForKey(changed, "src"))
        loadSource(*source);
}

void QNTImageComponent::loadSource(const std::string& source)
{
    m_imageView->setAlbum(m_photoAlbum);
    // A load can finish after the component is gone; the weak pointer lets such a result be
    // dropped and does not prolong the component's life.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    auto completion = [weakSelf](const std::shared_ptr<ui::Image>& image,
                          const std::optional<QNTImageView::LoadError>& error, bool finished) {
        auto self = std::static_pointer_cast<QNTImageComponent>(weakSelf.lock());
        if (self)
            self->handleImage(image, error ? std::optional(error->description) : std::nullopt, finished);
    };
    std::optional<std::string> placeholder;
    if (m_placeholder)
        placeholder = toRequestUrl(*m_placeholder);
    m_imageView->loadPageImage(source, pageContext(), placeholder, completion);
}

std::optional<base::Value> QNTImageComponent::getAttribute(const std::string& name) const
{
    // Answers with the address the image view holds, not the stored attribute, and with none until
    // it has one.
    if (name == "src") {
        if (m_imageView && m_imageView->url())
            return base::Value(*m_imageView->url());
        return std::nullopt;
    }
    return QNTComponent::getAttribute(name);
}

void QNTImageComponent::handleImage(
    const std::shared_ptr<ui::Image>& image, const std::optional<std::string>& error, bool finished)
{
    // A result without an image counts as size zero, so a failed load also clears the intrinsic
    // size.
    ui::Size size = image ? image->size() : ui::Size();
    setIntrinsicContentSize(size);
    // Remembers the size of an interim image so that a final one of equal size needs no new
    // layout: 100 by 50 followed by 100 by 50 asks for none, followed by 200 by 100 it does.
    if (!finished)
        m_preImageSize = size;
    if (image) {
        // With a laid-out width the height can be corrected at once. Before the first layout there
        // is none, and viewDidLayoutSubviews makes the correction later.
        if (m_widthFix && contentFrame().size.width > 0)
            applyWidthFix();
        else if (!finished || size != m_preImageSize)
            setNeedsLayout();
        if (finished && std::find(events().begin(), events().end(), "load") != events().end())
            fireEvent("load",
                std::optional<base::Value>(
                    base::Value { { "width", size.width }, { "height", size.height } }));
    } else {
        // After a failure, layout is requested only when the view has no image left to show.
        if (!m_imageView->image())
            setNeedsLayout();
        if (finished && std::find(events().begin(), events().end(), "error") != events().end())
            fireEvent("error",
                std::optional<base::Value>(
                    base::Value { { "errMsg", error.value_or(QNTImageView::loadFailedMessage) } }));
    }
    // Cleared so that the next load is not compared with an interim image of this one.
    if (finished)
        m_preImageSize = {};
}

void QNTImageComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (m_widthFix)
        applyWidthFix();
}

void QNTImageComponent::applyWidthFix()
{
    auto image = getImage();
    double width = contentFrame().size.width;
    // Without an image or a positive width on both sides there is no ratio to apply, and the
    // division below would be by zero.
    if (!image || width <= 0 || image->size().width <= 0)
        return;
    ui::EdgeInsets inset = contentInset();
    // The ratio applies to the content box, and the vertical insets are added back for the full
    // height. A 400 by 200 image in 300 points of width with insets of 5 above and below gives 300
    // * 200 / 400 + 10 = 160.
    double wanted = width * image->size().height / image->size().width + inset.top + inset.bottom;
    // The new height can bring another layout pass that returns here; treating differences up to
    // 0.01 as equal lets that cycle settle despite the rounding in formatNumber.
    if (std::abs(wanted - calculatedFrame().size.height) > 0.01)
        _updateHeight(formatNumber(wanted));
}
