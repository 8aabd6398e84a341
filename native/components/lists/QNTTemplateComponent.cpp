/*
 * Clones list templates and fills the clones with item data. copy builds a new subtree from the
 * template's element description; bindData then gathers the expressions of that subtree, has the
 * page evaluate them in one call and hands the results back by component ref. bindDataAndLayout
 * adds the layout pass for hosts that need a size.
 */
#include "native/components/lists/QNTTemplateComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

XQ_REGISTER_CLASS(QNTTemplateComponent, QNTContainerComponent)
{
}

std::shared_ptr<QNTTemplateComponent> QNTTemplateComponent::copy() const
{
    const auto& data = elementData();
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!data || !page)
        return nullptr;
    const auto& manager = page->componentManager();
    auto made = manager->_createTemplateComponentWithElementData(*data);
    auto clone = std::dynamic_pointer_cast<QNTTemplateComponent>(made);
    // A description of another kind of element makes no clone, and leaves nothing behind.
    if (made && !clone)
        manager->destroyComponent(made);
    return clone;
}

void QNTTemplateComponent::collectTemplateString(const QNTComponent& component, std::string& text)
{
    if (const auto& expressions = component.templateJsString()) {
        // The comma depends on earlier text, so callers start with an empty string. Refs a and b
        // with expressions {x} and {y} give "a":{x},"b":{y}, and a component without expressions
        // adds nothing.
        if (!text.empty())
            text += ',';
        text += '"';
        text += component.ref();
        text += "\":";
        text += *expressions;
    }
    for (const auto& child : component.subcomponents())
        collectTemplateString(*child, text);
}

void QNTTemplateComponent::bindData(const std::optional<base::Value>& item, const QNTIndexPath& indexPath)
{
    if (!item)
        return;
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!page)
        return;
    // The expressions are taken from the attributes when the views load.
    view();
    std::string text;
    collectTemplateString(*this, text);
    if (text.empty())
        return;
    // The outer braces turn the collected pairs into one object, whose keys come back as the refs
    // used below.
    auto values = page->getTemplateData("{" + text + "}", *item, indexPath.row, indexPath.section);
    if (!values || !values->is_object())
        return;
    const auto& manager = page->componentManager();
    for (const auto& [ref, attributes] : values->items()) {
        // A ref whose result is not an object is skipped and keeps the attributes it had.
        if (attributes.is_object())
            manager->setAttribute(attributes, ref);
    }
}

std::optional<QNTIndexPath> QNTTemplateComponent::templateIndexPath() const
{
    if (!m_indexPathProvider)
        return std::nullopt;
    return m_indexPathProvider(*this);
}

void QNTTemplateComponent::bindDataAndLayout(
    const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize)
{
    // Binding comes first because the new values can change the height that the layout measures.
    bindData(item, indexPath);
    // Height free (flexibility 2) unless the style fixes it; a percentage is of the given height.
    unsigned flexibility = _heightIsDeterminate() ? 0 : 2;
    applyLayoutWithSize(layoutSize, flexibility);
}

void QNTTemplateComponent::takeStyleUnshown()
{
    if (m_styleTaken || isLoaded())
        return;
    // Set before the style is applied, and not reset afterwards, so the style is taken at most
    // once here.
    m_styleTaken = true;
    _applyStyle();
}
