#pragma once

#include "native/core/QNTComponent.h"
#include "platform/ui/Color.h"

#include <memory>
#include <vector>

class QNTImageView;
class QNTRichTextView;

// "rich-text": the HTML fragment of "nodes" shown as styled text that sizes the component to its
// height. Taps on links are reported as "interact" with the link's absolute address (while
// "user-select" is on, which also lets the text be selected and copied); links are never opened.
// "link-text-color" colours the links. Images load as the image component's do (one loader each,
// at most maxImages of a text), no wider than their "max-width" (for a fragment, the content width
// at conversion, through the style block put before it).
class QNTRichTextComponent : public QNTComponent {
public:
    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void viewDidLayoutSubviews() override;
    using QNTComponent::sizeThatFits;
    ui::Size sizeThatFits(
        const ui::Size& size, YGMeasureMode widthMode, YGMeasureMode heightMode) const override;

    const std::shared_ptr<QNTRichTextView>& textView() const { return m_textView; }
    static constexpr size_t maxImages = 200;
    bool shouldLoad() const { return m_shouldLoad; }
    // Whether a conversion requested is still running (off the main thread).
    bool isConverting() const { return m_shownGeneration != m_loadGeneration; }

private:
    void startLoad();
    void linkTapped(const std::string& href);
    void loadImages();

    std::shared_ptr<QNTRichTextView> m_textView;
    bool m_shouldLoad { false };
    ui::Color m_linkColor { 0, 0.478431, 1, 1 };
    // Conversions requested; one that finishes after a later request was made is dropped.
    unsigned long m_loadGeneration { 0 };
    // The request whose result is shown.
    unsigned long m_shownGeneration { 0 };
    // The loads of the shown text's images (replaced with the text).
    std::vector<std::shared_ptr<QNTImageView>> m_imageLoaders;
};
