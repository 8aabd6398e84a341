#include "native/components/basic/QNTRichTextView.h"

#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <limits>

namespace {

// The object replacement character an image stands on.
constexpr std::string_view imageCharacter = "\uFFFC";

const ui::Color selectionColor(0, 0.478431, 1, 0.25);

} // namespace

QNTRichTextView::QNTRichTextView()
{
    setBackgroundColor(std::nullopt);
    m_layout.setFont(ui::Font::systemFont(16));
    m_tap = ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer& tap) { handleTap(tap); });
    m_tap->setEnabled(false);
    m_tap->setCancelsTouchesInView(false);
    addGestureRecognizer(m_tap);
    m_press = ui::LongPressGestureRecognizer::create(
        [this](ui::LongPressGestureRecognizer& press) { handlePress(press); });
    m_press->setEnabled(false);
    m_press->setCancelsTouchesInView(false);
    addGestureRecognizer(m_press);
}

QNTRichTextView::~QNTRichTextView()
{
    if (m_menu)
        m_menu->removeFromSuperview();
}

void QNTRichTextView::setContent(QNTRichTextContent content)
{
    clearSelection();
    m_content = std::move(content);
    m_images.assign(m_content.images.size(), nullptr);
    m_layout.setText(m_content.text);
    m_layout.setAttributeRuns(m_content.runs);
    setNeedsDisplay();
}

void QNTRichTextView::setImage(size_t index, std::shared_ptr<ui::Image> image)
{
    if (index >= m_content.images.size() || !image)
        return;
    const QNTRichTextImage& entry = m_content.images[index];
    ui::Size natural = image->size();
    double width = natural.width;
    double height = natural.height;
    if (entry.width && entry.height) {
        width = *entry.width;
        height = *entry.height;
    } else if (entry.width) {
        width = *entry.width;
        height = natural.width > 0 ? natural.height * width / natural.width : 0;
    } else if (entry.height) {
        height = *entry.height;
        width = natural.height > 0 ? natural.width * height / natural.height : 0;
    }
    if (m_maxImageWidth > 0 && width > m_maxImageWidth) {
        height = height * m_maxImageWidth / width;
        width = m_maxImageWidth;
    }
    m_images[index] = std::move(image);
    if (entry.run < m_content.runs.size())
        m_content.runs[entry.run].shape = ui::Size { width, height };
    m_layout.setAttributeRuns(m_content.runs);
    setNeedsDisplay();
}

const std::shared_ptr<ui::Image>& QNTRichTextView::image(size_t index) const
{
    static const std::shared_ptr<ui::Image> none;
    return index < m_images.size() ? m_images[index] : none;
}

ui::Rect QNTRichTextView::imageRect(size_t index) const
{
    if (index >= m_content.images.size())
        return {};
    const QNTRichTextImage& entry = m_content.images[index];
    if (entry.run >= m_content.runs.size() || !m_content.runs[entry.run].shape)
        return {};
    ui::Size size = *m_content.runs[entry.run].shape;
    auto boxes = m_layout.boxesForRange(entry.offset, entry.offset + imageCharacter.size(), constraint());
    if (boxes.empty() || size.width <= 0 || size.height <= 0)
        return {};
    return ui::Rect(boxes.front().rect.x(), boxes.front().baseline - size.height, size.width, size.height);
}

void QNTRichTextView::setLinkColor(const ui::Color& color)
{
    // Runs and links are both in text order: one walk over the two finds the runs inside links.
    bool changed = false;
    auto link = m_content.links.begin();
    for (auto& run : m_content.runs) {
        while (link != m_content.links.end() && link->end <= run.start)
            ++link;
        if (link == m_content.links.end())
            break;
        if (run.start >= link->start && run.end <= link->end) {
            run.color = color;
            changed = true;
        }
    }
    if (changed) {
        m_layout.setAttributeRuns(m_content.runs);
        setNeedsDisplay();
    }
}

void QNTRichTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    m_tap->setEnabled(selectable);
    m_press->setEnabled(selectable);
    if (!selectable)
        clearSelection();
}

std::string QNTRichTextView::selectedText() const
{
    if (!m_selection)
        return {};
    std::string text = m_content.text.substr(m_selection->first, m_selection->second - m_selection->first);
    for (size_t at; (at = text.find(imageCharacter)) != std::string::npos;)
        text.erase(at, imageCharacter.size());
    return text;
}

void QNTRichTextView::select(size_t start, size_t end)
{
    end = std::min(end, m_content.text.size());
    if (start >= end) {
        clearSelection();
        return;
    }
    m_selection = std::make_pair(start, end);
    setNeedsDisplay();
}

void QNTRichTextView::selectAll()
{
    select(0, m_content.text.size());
    showEditMenu();
}

void QNTRichTextView::clearSelection()
{
    hideEditMenu();
    if (m_selection) {
        m_selection.reset();
        setNeedsDisplay();
    }
}

ui::Size QNTRichTextView::sizeThatFits(const ui::Size& size) const
{
    if (m_content.text.empty())
        return { size.width, 0 };
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : 0;
    ui::Size text = m_layout.sizeThatFits({ width, std::numeric_limits<double>::infinity() });
    return { width > 0 ? width : std::ceil(text.width), std::ceil(text.height) };
}

ui::Size QNTRichTextView::contentSize() const
{
    return sizeThatFits({ bounds().size.width, 0 });
}

ui::Size QNTRichTextView::constraint() const
{
    return { bounds().size.width, std::numeric_limits<double>::infinity() };
}

std::optional<size_t> QNTRichTextView::offsetAtPoint(const ui::Point& point) const
{
    return m_layout.byteOffsetAtPoint(point, constraint());
}

const QNTRichTextLink* QNTRichTextView::linkAtPoint(const ui::Point& point) const
{
    auto offset = offsetAtPoint(point);
    if (!offset)
        return nullptr;
    return m_content.linkAt(*offset);
}

void QNTRichTextView::handleTap(ui::TapGestureRecognizer& tap)
{
    if (tap.state() != ui::GestureRecognizerState::Ended || !m_selectable)
        return;
    // A tap ends a selection; only a tap without one follows a link.
    if (m_selection) {
        clearSelection();
        return;
    }
    const QNTRichTextLink* link = linkAtPoint(tap.locationInView(this));
    if (link && m_onLink) {
        std::string url = link->url;
        auto onLink = m_onLink;
        onLink(url);
    }
}

void QNTRichTextView::handlePress(ui::LongPressGestureRecognizer& press)
{
    if (!m_selectable)
        return;
    auto state = press.state();
    if (state == ui::GestureRecognizerState::Began) {
        auto offset = offsetAtPoint(press.locationInView(this));
        if (!offset) {
            clearSelection();
            return;
        }
        hideEditMenu();
        m_anchor = m_layout.wordRangeAt(*offset);
        select(m_anchor.first, m_anchor.second);
    } else if (state == ui::GestureRecognizerState::Changed && m_selection) {
        if (auto offset = offsetAtPoint(press.locationInView(this))) {
            auto word = m_layout.wordRangeAt(*offset);
            select(std::min(m_anchor.first, word.first), std::max(m_anchor.second, word.second));
        }
    } else if (state == ui::GestureRecognizerState::Ended && m_selection) {
        showEditMenu();
    }
}

void QNTRichTextView::showEditMenu()
{
    hideEditMenu();
    if (!m_selection)
        return;
    auto boxes = m_layout.boxesForRange(m_selection->first, m_selection->second, constraint());
    if (boxes.empty())
        return;
    ui::Rect target = boxes.front().rect;
    for (const auto& box : boxes)
        target = target.united(box.rect);
    std::vector<ui::EditAction> actions { ui::EditAction::Copy };
    if (m_selection->first > 0 || m_selection->second < m_content.text.size())
        actions.push_back(ui::EditAction::SelectAll);
    std::weak_ptr<QNTRichTextView> weakSelf = sharedAs<QNTRichTextView>();
    m_menu = ui::presentTextEditMenu(*this, target, actions, [weakSelf](ui::EditAction action) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->m_menu.reset();
        if (action == ui::EditAction::Copy) {
            device::SimulatedDevice::shared().clipboard().setText(self->selectedText());
            self->clearSelection();
        } else if (action == ui::EditAction::SelectAll) {
            self->selectAll();
        }
    });
}

void QNTRichTextView::hideEditMenu()
{
    if (auto menu = std::exchange(m_menu, nullptr))
        menu->removeFromSuperview();
}

void QNTRichTextView::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    if (m_content.text.empty())
        return;
    if (m_selection) {
        cairo_save(cr);
        cairo_set_source_rgba(
            cr, selectionColor.red(), selectionColor.green(), selectionColor.blue(), selectionColor.alpha());
        for (const auto& box : m_layout.boxesForRange(m_selection->first, m_selection->second, constraint()))
            cairo_rectangle(cr, box.rect.x(), box.rect.y(), box.rect.width(), box.rect.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }
    m_layout.draw(cr, ui::Rect(0, 0, bounds().size.width, std::numeric_limits<double>::infinity()));
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (!m_images[i])
            continue;
        ui::Rect frame = imageRect(i);
        if (frame.width() > 0 && frame.height() > 0)
            m_images[i]->draw(cr, frame);
    }
}
