/*
 * Shows a text file as a column of labels without holding up the main thread. XQPreviewText::read
 * runs on a background queue, reads up to a byte limit, repairs the encoding and splits the text
 * into blocks. textArrived makes one label for each block, plus a closing note when the file was
 * cut. layOutSlice then measures and places labels for a few milliseconds at a time, scheduling
 * itself until m_next reaches the end and reporting the height after each slice. A new width
 * starts the layout again from the first label.
 */
#include "modules/data/document/XQTextPreviewView.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

namespace {

// How long one slice of the layout may hold the main thread before it lets the run loop turn.
constexpr auto previewSliceBudget = std::chrono::milliseconds(8);
// The pause between two slices: the run loop's own work is always ready and would otherwise keep
// the sources of lower priority (the web pages' messages among them) waiting until the last slice.
constexpr double previewSlicePause = 0.004;
constexpr double previewTextSize = 15;
constexpr double previewNoteSize = 13;
constexpr double previewNoteGap = 12;

// Drops a character cut short by the end of the bytes read.
void dropCutCharacter(std::string& bytes)
{
    size_t end = bytes.size();
    size_t lead = end;
    // Walks back over UTF-8 continuation bytes (binary 10xxxxxx), at most three, to just after the
    // byte that should lead the last character.
    while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    auto byte = static_cast<unsigned char>(bytes[lead - 1]);
    // The lead byte tells the character's length. For bytes ending in E2 82, the lead E2 needs 3
    // but only 2 are there, so both are dropped. A complete last character stays.
    size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (needed > 1 && end - (lead - 1) < needed)
        bytes.resize(lead - 1);
}

// The longest start of `text` of at most `bytes` bytes that ends on a character boundary.
size_t previewCut(std::string_view text, size_t bytes)
{
    if (text.size() <= bytes)
        return text.size();
    size_t cut = bytes;
    // A continuation byte at the cut means that the cut falls inside a character, so it moves back
    // to that character's start.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // Never 0 for a positive limit, or the caller's loop over a long line would make no progress.
    return cut > 0 ? cut : bytes;
}

// Packs whole lines into blocks of at most previewTextBlockBytes, so that one label is a small
// piece of layout work. With a limit of 10, three lines of 4 bytes give two blocks: the first two
// lines take 4 + 1 + 4 = 9, and the third would make 14.
std::vector<std::string> previewBlocks(std::string_view text)
{
    const size_t most = base::limits::previewTextBlockBytes;
    std::vector<std::string> blocks;
    std::string block;
    size_t position = 0;
    while (position < text.size()) {
        size_t lineEnd = text.find('\n', position);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(position, lineEnd - position);
        // Steps over the newline; after a last line without one this passes the end and stops the
        // loop.
        position = lineEnd + 1;
        // The 1 is the newline that would join the line to the block. No newline is kept between
        // blocks, since each block becomes a label of its own below the last.
        if (!block.empty() && block.size() + 1 + line.size() > most) {
            blocks.push_back(std::move(block));
            block.clear();
        }
        // A line longer than a block is cut into blocks of its own.
        while (line.size() > most) {
            size_t cut = previewCut(line, most);
            blocks.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
        }
        if (!block.empty())
            block += '\n';
        // What is left of an overlong line starts a new block, which the following lines may join.
        block += line;
    }
    if (!block.empty())
        blocks.push_back(std::move(block));
    return blocks;
}

// In units of 1024 * 1024 bytes: 1572864 gives "1.5 MB".
std::string megabytes(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

// Touches no view, so it can run off the main thread. A file that cannot be opened comes back
// marked unreadable and without blocks.
XQPreviewText XQPreviewText::read(const std::string& path)
{
    XQPreviewText preview;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        preview.readable = false;
        return preview;
    }
    struct stat info;
    if (::fstat(fileno(file), &info) == 0)
        preview.fileBytes = info.st_size;
    const auto most = static_cast<size_t>(base::limits::maxPreviewTextBytes);
    // One byte past the limit tells a longer file (one that grew since its size was read too).
    std::string bytes(most + 1, '\0');
    size_t read = 0;
    // fread may return less than asked for, so it is repeated until the buffer is full or nothing
    // more comes.
    while (read < bytes.size()) {
        size_t got = std::fread(bytes.data() + read, 1, bytes.size() - read, file);
        if (got == 0)
            break;
        read += got;
    }
    std::fclose(file);
    bytes.resize(read);
    if (bytes.size() > most) {
        preview.truncated = true;
        bytes.resize(most);
        // The cut at the limit can split a character, which the repair below would otherwise turn
        // into a replacement mark at the end of the text.
        dropCutCharacter(bytes);
    }
    // Covers a failed fstat and a file that grew after it: the size is never below what was read.
    preview.fileBytes = std::max<int64_t>(preview.fileBytes, static_cast<int64_t>(read));
    // Files in other encodings hold bytes that are not UTF-8; these become replacement characters.
    // The blocks are cut afterwards, because previewCut counts on valid UTF-8.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    preview.blocks = previewBlocks(valid ? std::string_view(valid) : std::string_view());
    g_free(valid);
    return preview;
}

XQTextPreviewView::XQTextPreviewView(const ui::Rect& frame)
    : ui::View(frame)
{
    setUserInteractionEnabled(false);
}

XQTextPreviewView::~XQTextPreviewView()
{
    // Drops the slice that scheduleSlice registered under this object.
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQTextPreviewView::load(const std::string& path)
{
    // The read may outlast the view. A weak pointer lets the view go meanwhile, and the text that
    // arrives is then discarded.
    std::weak_ptr<XQTextPreviewView> weak = std::static_pointer_cast<XQTextPreviewView>(shared_from_this());
    base::BackgroundQueue::global().async(
        [path] { return std::make_shared<XQPreviewText>(XQPreviewText::read(path)); },
        [weak](std::shared_ptr<XQPreviewText> text) {
            if (auto self = weak.lock())
                self->textArrived(std::move(*text));
        });
}

std::string XQTextPreviewView::note() const
{
    if (!m_text.truncated)
        return {};
    return "The first " + megabytes(base::limits::maxPreviewTextBytes) + " of this "
        + megabytes(m_text.fileBytes) + " file is shown.";
}

void XQTextPreviewView::textArrived(XQPreviewText text)
{
    m_text = std::move(text);
    auto font = ui::Font::systemFont(previewTextSize);
    for (std::string& block : m_text.blocks) {
        auto label = ui::Label::create();
        label->setNumberOfLines(0);
        label->setFont(font);
        label->setText(std::move(block));
        m_labels.push_back(label);
    }
    // The labels now hold the text, so the blocks keep their number but not a second copy.
    m_text.blocks.assign(m_labels.size(), std::string());
    if (m_text.truncated) {
        auto label = ui::Label::create();
        label->setNumberOfLines(0);
        label->setFont(ui::Font::italicSystemFont(previewNoteSize));
        label->setTextColor(ui::Color(0.45, 0.45, 0.5));
        label->setText(note());
        m_labels.push_back(label);
    }
    // Slices that ran before this point did nothing, so the layout starts here even if the view
    // already has its width.
    m_loaded = true;
    m_next = 0;
    m_height = 0;
    scheduleSlice();
}

void XQTextPreviewView::layoutSubviews()
{
    ui::View::layoutSubviews();
    // Only the width affects line breaks. The height changes after each slice, when the owner
    // resizes this view, and must not start the layout again.
    if (bounds().size.width != m_width)
        scheduleSlice();
}

void XQTextPreviewView::scheduleSlice()
{
    // One pending slice is enough, since it reads the width when it runs.
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    std::weak_ptr<XQTextPreviewView> weak = std::static_pointer_cast<XQTextPreviewView>(shared_from_this());
    base::RunLoop::main().performAfter(
        previewSlicePause,
        [weak] {
            if (auto self = weak.lock())
                self->layOutSlice();
        },
        this);
}

void XQTextPreviewView::layOutSlice()
{
    // Cleared first, so that this slice, or a resize that it causes, can schedule the next.
    m_sliceScheduled = false;
    double width = bounds().size.width;
    // Nothing is lost by returning: the arrival of the text or a change of width schedules a slice
    // again.
    if (!m_loaded || width <= 0)
        return;
    if (width != m_width) {
        // A new width lays every block out again.
        m_width = width;
        m_next = 0;
        m_height = 0;
    }
    auto started = std::chrono::steady_clock::now();
    while (m_next < m_labels.size()) {
        auto& label = m_labels[m_next];
        // The note is the last label when the text was cut, and gets extra space above it.
        bool isNote = m_text.truncated && m_next + 1 == m_labels.size();
        if (isNote)
            m_height += previewNoteGap;
        ui::Size fitted = label->sizeThatFits(ui::Size { width, 0 });
        label->setFrame(ui::Rect(0, m_height, width, fitted.height));
        m_height += fitted.height;
        // After a change of width the labels are already in the view and only need new frames.
        if (label->superview().get() != this)
            addSubview(label);
        ++m_next;
        // Tested after a label is placed, so each slice moves on by at least one, however long
        // that label takes.
        if (std::chrono::steady_clock::now() - started >= previewSliceBudget)
            break;
    }
    if (m_next < m_labels.size())
        scheduleSlice();
    // Called after every slice, so the reader can scroll through the first blocks while later ones
    // are still waiting.
    if (m_heightHandler)
        m_heightHandler();
}
