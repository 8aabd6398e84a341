#include "native/components/basic/QNTTextComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTStyle.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <cmath>
#include <limits>

XQ_REGISTER_CLASS(QNTTextComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("text", QNTTextComponent);
QNT_REGISTER_COMPONENT("span", QNTTextComponent);

namespace {

constexpr double defaultFontSize = 16;

double fontWeightFor(const std::string& weight)
{
    if (weight == "bold" || weight == "bolder")
        return ui::FontWeight::bold;
    if (weight == "lighter")
        return ui::FontWeight::light;
    char* end = nullptr;
    double number = std::strtod(weight.c_str(), &end);
    if (end == weight.c_str())
        return ui::FontWeight::regular;
    if (number >= 700)
        return ui::FontWeight::bold;
    if (number >= 600)
        return ui::FontWeight::semibold;
    if (number >= 500)
        return ui::FontWeight::medium;
    if (number <= 300)
        return ui::FontWeight::light;
    return ui::FontWeight::regular;
}

} // namespace

const std::shared_ptr<ui::Label>& QNTTextComponent::label() const
{
    if (!m_label) {
        m_label = std::make_shared<ui::Label>();
        m_label->setNumberOfLines(0);
        m_label->setLineBreakMode(ui::LineBreakMode::wordWrap);
        m_label->setFont(ui::Font::systemFont(defaultFontSize));
        m_label->setUserInteractionEnabled(false);
    }
    return m_label;
}

void QNTTextComponent::loadContentView()
{
    setContentView(label());
}

void QNTTextComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    const base::Value* text = objectForKey(changed, "text");
    if (!text || !(text->is_string() || text->is_number()))
        return;
    setLabelText(stringValueOf(*text, ""));
    remeasureUnlessFixed();
}

void QNTTextComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTComponent::setStyle(style);
    if (const std::string* select = QNTStyle::find(style, "userSelect")) {
        if (*select == "text") {
            m_userSelect = true;
            label()->setUserInteractionEnabled(true);
            _addEvent("longpress");
        } else if (*select == "none") {
            m_userSelect = false;
        }
    }
    if (applyLabelStyle(style))
        remeasureUnlessFixed();
}

ui::Size QNTTextComponent::sizeThatFits(const ui::Size& size) const
{
    return measureLabel(size);
}

std::optional<double> QNTTextComponent::baseline() const
{
    const auto& font = label()->font();
    return font ? font->ascender() : ui::Font::systemFont(defaultFontSize)->ascender();
}

void QNTTextComponent::_onLongPress()
{
    // The copy menu belongs to the engine's label; the toolkit's label offers none.
}

void QNTTextComponent::remeasureUnlessFixed()
{
    if (!_widthIsDeterminate() || !_heightIsDeterminate())
        setNeedsLayout();
}

void QNTTextComponent::setLabelText(const std::string& text)
{
    label()->setText(text);
}

bool QNTTextComponent::applyLabelStyle(const QNTStyleDictionary& style)
{
    const auto& own = label();
    bool sizeMayChange = false;
    if (const std::string* colour = QNTStyle::find(style, "color")) {
        if (auto parsed = XQColor::colorFromNSString(*colour))
            own->setTextColor(*parsed);
    }
    const std::string* size = QNTStyle::find(style, "fontSize");
    const std::string* weight = QNTStyle::find(style, "fontWeight");
    if (size || weight) {
        double points = own->font() ? own->font()->pointSize() : defaultFontSize;
        if (size) {
            double converted = QNTConvert::convertValue(*size, pageContext().get()).value;
            if (std::isfinite(converted) && converted > 0)
                points = converted;
        }
        own->setFont(ui::Font::systemFont(points, weight ? fontWeightFor(*weight) : ui::FontWeight::regular));
        sizeMayChange = true;
    }
    if (const std::string* align = QNTStyle::find(style, "textAlign")) {
        if (*align == "center")
            own->setTextAlignment(ui::TextAlignment::center);
        else if (*align == "right" || *align == "end")
            own->setTextAlignment(ui::TextAlignment::right);
        else if (*align == "justify")
            own->setTextAlignment(ui::TextAlignment::justified);
        else
            own->setTextAlignment(ui::TextAlignment::left);
    }
    if (const std::string* whiteSpace = QNTStyle::find(style, "whiteSpace")) {
        own->setNumberOfLines(*whiteSpace == "nowrap" ? 1 : 0);
        sizeMayChange = true;
    }
    return sizeMayChange;
}

ui::Size QNTTextComponent::measureLabel(const ui::Size& size) const
{
    double width = size.width >= std::numeric_limits<double>::max() / 2 ? 0 : size.width;
    return label()->sizeThatFits({ width, size.height });
}
