/*
 * Loads HTML text from the page into a text view and keeps the component's size in step with it. A
 * change of "nodes" leads to startLoad, at once or after a layout pass; the text is converted in
 * the background, and the result is shown on the main thread, where loadImages then fetches its
 * pictures. A generation counter ties each result to its request, and an image's index ties its
 * loader to its place in the content.
 */
#include "native/components/basic/QNTRichTextComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTImageView.h"
#include "native/components/basic/QNTRichTextHTML.h"
#include "native/components/basic/QNTRichTextView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/RunLoop.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTRichTextComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("rich-text", QNTRichTextComponent);

namespace {

// A link's address made absolute against the page's address (as written when it cannot be).
std::string richTextAbsoluteURL(const std::string& href, const std::optional<std::string>& pageURL)
{
    if (href.empty() || !pageURL || pageURL->empty())
        return href;
    GError* error = nullptr;
    gchar* resolved = g_uri_resolve_relative(pageURL->c_str(), href.c_str(), G_URI_FLAGS_NONE, &error);
    // GLib signals failure with a null result and an error that the caller has to free. The string
    // returned on success is also the caller's, hence the copy before g_free.
    if (!resolved) {
        if (error)
            g_error_free(error);
        return href;
    }
    std::string text(resolved);
    g_free(resolved);
    return text;
}

} // namespace

void QNTRichTextComponent::loadContentView()
{
    if (!m_textView) {
        m_textView = std::make_shared<QNTRichTextView>();
        // The component owns the view and the view keeps this handler, so a strong reference here
        // would form a cycle and neither would be released.
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_textView->setOnLink([weakSelf](const std::string& href) {
            if (auto self = std::static_pointer_cast<QNTRichTextComponent>(weakSelf.lock()))
                self->linkTapped(href);
        });
    }
    setContentView(m_textView);
}

void QNTRichTextComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto color = stringValueForKey(changed, "link-text-color")) {
        if (auto parsed = XQColor::colorFromNSString(*color)) {
            // Kept as well as applied, because the next conversion starts from this colour and one
            // still running is corrected with it when it finishes.
            m_linkColor = *parsed;
            m_textView->setLinkColor(m_linkColor);
        }
    }
    if (auto select = stringValueForKey(changed, "user-select"))
        m_textView->setSelectable(QNTString::htmlBoolValue(*select));
    if (stringValueForKey(changed, "nodes")) {
        // The width limit for a fragment's images comes from the content frame, so with an empty
        // frame the load waits for the next layout pass. startLoad reads the text again from the
        // stored attributes.
        ui::Size size = contentFrame().size;
        if (size.width != 0 || size.height != 0)
            startLoad();
        else
            m_shouldLoad = true;
    }
}

void QNTRichTextComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // startLoad clears the flag, so later layout passes do not convert the same text again.
    if (m_shouldLoad)
        startLoad();
}

ui::Size QNTRichTextComponent::sizeThatFits(
    const ui::Size& size, YGMeasureMode widthMode, YGMeasureMode) const
{
    if (!m_textView)
        return {};
    double width = size.width;
    // The test is written in the negative so that an undefined (NaN) width, for which each
    // comparison is false, also becomes 0, as do widths that are not positive or reach 1e6. A
    // width of 320 is passed on unchanged, and an exact width is always kept.
    if (widthMode != YGMeasureModeExactly && !(width > 0 && width < 1e6))
        width = 0;
    return m_textView->sizeThatFits({ width, size.height });
}

void QNTRichTextComponent::startLoad()
{
    m_shouldLoad = false;
    auto nodes = stringValueForKey(attributes(), "nodes");
    if (!nodes)
        return;
    // Raised before the check for an empty text, so that clearing the text also overtakes a
    // conversion still running, whose result would otherwise bring the old text back.
    unsigned long generation = ++m_loadGeneration;
    m_imageLoaders.clear();
    if (nodes->empty()) {
        // Nothing is converted for an empty text, so the request counts as shown at once and
        // isConverting turns false.
        m_shownGeneration = generation;
        m_textView->clear();
        setNeedsLayout();
        return;
    }
    std::string html = *nodes;
    // A fragment is styled by this block before its own rules; a complete document by its own.
    // The block's image width is important: no rule of the fragment lifts it.
    double maxImageWidth = 0;
    if (html.find("</html>") == std::string::npos) {
        // A content width of 374.6 becomes 375, used both in the style block and as the view's
        // image limit. For a complete document the limit stays 0.
        int64_t width = base::boundedInteger<int64_t>(
            std::round(contentFrame().size.width), 0, static_cast<int64_t>(base::limits::maxLength));
        maxImageWidth = static_cast<double>(width);
        html = "<style>html,body{font-size:16px;}img{max-width:" + std::to_string(width)
            + "px !important;}p{margin:0 auto;}</style>" + html;
    }
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    // Converted off the main thread (its cost grows with the text), shown on it after the
    // current call has returned; a result that a later request has overtaken is dropped, so the
    // last request wins.
    QNTRichTextHTML::prepare();
    base::BackgroundQueue::global().async(
        [html = std::move(html), linkColor = m_linkColor] {
            return QNTRichTextHTML::convert(html, 16, linkColor);
        },
        [weakSelf, generation, linkColor = m_linkColor, maxImageWidth](QNTRichTextContent content) {
            // If request 5 is made while 4 is running, the result of 4 finds the counter at 5 and
            // is dropped, whichever of the two finishes first.
            auto self = std::static_pointer_cast<QNTRichTextComponent>(weakSelf.lock());
            if (!self || self->isDisposed() || generation != self->m_loadGeneration)
                return;
            self->m_shownGeneration = generation;
            self->m_textView->setMaxImageWidth(maxImageWidth);
            self->m_textView->setContent(std::move(content));
            // The content was built with the colour captured at the request, which may have
            // changed during the conversion.
            if (self->m_linkColor != linkColor)
                self->m_textView->setLinkColor(self->m_linkColor);
            // The measured height depends on the content, so the component has to be laid out
            // again.
            self->setNeedsLayout();
            self->loadImages();
        });
}

void QNTRichTextComponent::loadImages()
{
    m_imageLoaders.clear();
    const auto& images = m_textView->content().images;
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    for (size_t index = 0; index < images.size() && index < maxImages; ++index) {
        auto loader = std::make_shared<QNTImageView>();
        // Stored before the load starts, so that an answer given during the call already finds the
        // loader in its slot.
        m_imageLoaders.push_back(loader);
        loader->loadPageImage(images[index].src, pageContext(), std::nullopt,
            [weakSelf, index](const std::shared_ptr<ui::Image>& image, const auto&, bool finished) {
                auto self = std::static_pointer_cast<QNTRichTextComponent>(weakSelf.lock());
                // Interim and failed answers are ignored. A failed loader keeps its slot until the
                // text is replaced.
                if (!self || self->isDisposed() || !finished || !image)
                    return;
                self->m_textView->setImage(index, image);
                self->setNeedsLayout();
                // The picture is drawn still: its loader (and an animation it started) goes on
                // the next turn, after this answer has returned.
                base::post([weakSelf, index, loader = self->m_imageLoaders[index]] {
                    // A new text may have refilled the list since the post, so the slot is emptied
                    // only if it still holds this loader. It is set to null, not erased, because
                    // erasing would shift the indexes the other loads rely on.
                    auto owner = std::static_pointer_cast<QNTRichTextComponent>(weakSelf.lock());
                    if (owner && index < owner->m_imageLoaders.size()
                        && owner->m_imageLoaders[index] == loader)
                        owner->m_imageLoaders[index] = nullptr;
                });
            });
    }
}

void QNTRichTextComponent::linkTapped(const std::string& href)
{
    // Without a listener the address is not resolved at all.
    if (isDisposed() || std::find(events().begin(), events().end(), "interact") == events().end())
        return;
    std::optional<std::string> pageURL;
    if (pageContext()) {
        if (auto page = pageContext()->page())
            pageURL = page->url();
    }
    fireEvent("interact",
        std::optional<base::Value>(base::Value { { "url", richTextAbsoluteURL(href, pageURL) } }));
}
