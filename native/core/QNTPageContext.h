#pragma once

#include "native/core/css/QNTValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QNTPageView;

// A component's handle to its page; it does not own the page. One per component manager.
// Main thread.
class QNTPageContext : public QNTUnitContext {
public:
    explicit QNTPageContext(std::weak_ptr<QNTPageView> page)
        : m_page(std::move(page))
    {
    }

    std::shared_ptr<QNTPageView> page() const { return m_page.lock(); }

    // An engine path or a path relative to the page's address, for the page's widget, a file
    // confined for reading (XQPathConfinement::addressForReading); nothing when refused.
    std::optional<std::string> getPathWithXQSchemeURL(std::string_view url) const;
    // A file the page names, as the real path its widget may read (XQPathConfinement); nothing
    // when refused or when the text names no file.
    std::optional<std::string> pathForReading(std::string_view text) const;

    // QNTUnitContext: the page's size and root font size.
    double pageWidth() const override;
    double pageHeight() const override;
    double htmlFontSize() const override;
    Values values() const override;

private:
    std::weak_ptr<QNTPageView> m_page;
};
