#pragma once

#include "native/core/QNTContainerComponent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The base of every template element (a list's "cell", a section list's "section-header", a
// swiper's "swiper-item"): declared once inside a data-driven host, never shown itself, and cloned
// by the host for the items it shows. A clone is a complete subtree of fresh components (refs
// "<element ref>_t_<n>") built from the element description the page framework sent when the
// template joined its host; binding an item asks the page script, in one call for the whole clone,
// for the values of the clone's "$bind." expressions and applies them as attribute changes.
// Events of components inside a clone reach the page under the template element's refs, with the
// row the host's index path provider gives as the target's "index". Main thread.
class QNTTemplateComponent : public QNTContainerComponent {
public:
    // Where a clone stands now in its host (none while it stands nowhere).
    using IndexPathProvider = std::function<std::optional<QNTIndexPath>(const QNTTemplateComponent& clone)>;

    // A new clone of this template (a component of its class with the whole subtree, registered
    // in the page's component table, without a parent); null when the template has no element
    // description or the page is gone. The template itself is unchanged.
    std::shared_ptr<QNTTemplateComponent> copy() const;

    // Appends the expressions of the component and its descendants, depth first, as pairs
    // "\"<ref>\":{...}" separated by ",".
    static void collectTemplateString(const QNTComponent& component, std::string& text);

    // Evaluates the clone's expressions for the item (one script call, none when the clone has no
    // expressions) and applies each component's values as the page script's attribute change.
    // Nothing happens without an item. Loads the clone's views first when they are not loaded.
    void bindData(const std::optional<base::Value>& item, const QNTIndexPath& indexPath);

    const IndexPathProvider& indexPathProvider() const { return m_indexPathProvider; }
    void setIndexPathProvider(IndexPathProvider provider) { m_indexPathProvider = std::move(provider); }

    // The template itself is never shown, yet its style's fixed width or height decides the
    // length of the items not shown yet: the template's styles are taken (once, without a view)
    // before the host reads them.
    void takeStyleUnshown();

    bool isTemplateComponent() const override { return true; }
    std::optional<QNTIndexPath> templateIndexPath() const override;

protected:
    // bindData, then the layout at the size: the given width and, unless the style fixes the
    // height (points, or a percentage of the given height), the height the content needs.
    void bindDataAndLayout(
        const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize);

private:
    IndexPathProvider m_indexPathProvider;
    bool m_styleTaken = false;
};
