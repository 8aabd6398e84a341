#pragma once

#include "native/core/QNTBaseComponent.h"
#include "native/core/css/QNTStyleSheet.h"

#include <cstdint>
#include <memory>
#include <span>

// The style element of a native page (tag "style"): it loads a sheet from "textContent" (CSS
// text or a precompiled dictionary) and from "href" (a local CSS file or its precompiled ".json"
// form, or a remote one), keeps the rules in its sheet for the page's style manager and
// registers the fonts its "@font-face" names. Local loading restyles nothing by itself
// (components read the rules whenever they next resolve their style); a remote sheet that
// arrives later asks the page to apply it. Re-setting attributes only adds rules. Main thread.
class QNTStyleComponent : public QNTBaseComponent {
public:
    QNTStyleComponent() = default;

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    void setAttribute(const base::Value& changed) override;
    std::shared_ptr<const QNTStyleSheet> styleSheet() const override { return m_sheet; }

    const std::optional<std::string>& scopeId() const { return m_sheet->scopeId(); }
    const QNTStyleRules& styleStore() const { return m_sheet->styleStore(); }

    // Downloaded bytes (JSON or CSS) merged into the store; a non-empty store is then applied to
    // every component of the page.
    void handleStyleData(std::span<const uint8_t> bytes);
    // CSS text or a precompiled dictionary merged into the store, fonts registered.
    void parseStyle(const base::Value& textOrSheet);

private:
    void loadHref(const std::string& href);
    void loadRemote(const std::string& address);
    QNTFontFaceLoader fontLoader() const;

    std::shared_ptr<QNTStyleSheet> m_sheet = std::make_shared<QNTStyleSheet>();
};
