#pragma once

#include "native/core/text/QNTTextAttribute.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

// The label of text components, buttons and placeholders: one text with the attributes of
// QNTTextAttribute, measured for the layout with the CSS line spacing (a single line keeps the
// spacing below its text, several lines take it between them too), drawn with its shadow and
// decoration, and copied when selection is enabled. Main thread.
class QNTLabel : public ui::View, public QNTTextAttributeDelegate {
public:
    explicit QNTLabel(const ui::Rect& frame = {}, std::weak_ptr<const QNTUnitContext> pageContext = {});

    QNTTextAttribute& textAttribute() { return m_attribute; }
    const QNTTextAttribute& textAttribute() const { return m_attribute; }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    void setFont(std::shared_ptr<ui::Font> font);
    void setTextAlignment(ui::TextAlignment alignment);
    // Applies the text properties of a style; answers whether the text may have changed size.
    bool _setStyle(const QNTStyleDictionary& style);

    // QNTTextAttributeDelegate. No colour is the label colour.
    void setTextColor(const std::optional<ui::Color>& color) override;
    const ui::Color& textColor() const { return m_textColor; }
    int numberOfLines() const override { return m_numberOfLines; }
    void setNumberOfLines(int lines) override;

    double pLineSpacing() const { return m_attribute.lineSpacing(); }
    void setPLineSpacing(double spacing) { m_attribute.setLineSpacing(spacing); }
    bool drawDefault() const { return m_drawDefault; }
    void setDrawDefault(bool value) { m_drawDefault = value; }
    bool userSelectEnabled() const { return m_userSelectEnabled; }
    void setUserSelectEnabled(bool value) { m_userSelectEnabled = value; }

    // The size of the text in `size` (a height of DBL_MAX with one line: one line and its spacing);
    // refreshes textHeight and drawAfterLineSpacing.
    ui::Size sizeThatFits(const ui::Size& size) const override;
    double textHeight() const { return m_textHeight; }
    bool drawAfterLineSpacing() const { return m_drawAfterLineSpacing; }
    // The measured height, measured at the bounds first when there is none yet or the last
    // measurement was for another width.
    double actualTextHeight() const;

    // A frame width other than the one measured last measures the text again at the frame
    // (textHeight, drawAfterLineSpacing).
    void layoutSubviews() override;
    void draw(cairo_t* cr, const ui::Rect& rect) override;
    void drawTextInRect(cairo_t* cr, const ui::Rect& rect);

    // The text when selection is enabled and there is any (what a copy puts on the pasteboard).
    std::optional<std::string> copyText() const;
    // The shared copy menu over the label (QNTCopyMenu), shown or hidden; showing does nothing
    // while the menu is visible.
    void showMenu(bool show);
    bool canBecomeFirstResponder() const override { return m_userSelectEnabled; }

private:
    void refreshLayout() const;
    void measureAtBoundsIfNeeded() const;
    // The shadow's text at `rect`, blurred by the radius when it has one.
    void drawShadow(cairo_t* cr, const ui::Rect& rect, double blurRadius, const ui::Color& color,
        ui::InterfaceStyle style);

    QNTTextAttribute m_attribute;
    std::string m_text;
    ui::Color m_textColor;
    int m_numberOfLines = 0;
    bool m_drawDefault = false;
    bool m_userSelectEnabled = false;
    mutable ui::TextLayout m_layout;
    mutable double m_textHeight = 0;
    mutable bool m_drawAfterLineSpacing = false;
    // The width of the last measurement.
    mutable double m_measuredWidth = 0;
};
