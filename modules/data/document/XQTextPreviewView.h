#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Label;
}

// What the previewer shows of a text file: at most base::limits::maxPreviewTextBytes of it, as
// UTF-8 (bytes that are not UTF-8 show as U+FFFD), in blocks of about
// base::limits::previewTextBlockBytes (whole lines where they fit).
struct XQPreviewText {
    std::vector<std::string> blocks;
    int64_t fileBytes = 0; // the whole file's size
    bool truncated = false; // the file holds more than is shown
    bool readable = true;

    // Reads the file: call it off the main thread.
    static XQPreviewText read(const std::string& path);
};

// A plain text file's preview: its text read off the main thread (load), then laid out one block
// after another, a few at a time between turns of the run loop, so that the page stays answered
// however long the file. Past the shown part a note says how much of the file that is. Its
// height grows as blocks are laid out; the owner hears of it through the height handler.
class XQTextPreviewView : public ui::View {
public:
    explicit XQTextPreviewView(const ui::Rect& frame = {});
    ~XQTextPreviewView() override;
    static std::shared_ptr<XQTextPreviewView> create() { return std::make_shared<XQTextPreviewView>(); }

    // Starts reading the file (the view shows nothing until its text arrives).
    void load(const std::string& path);
    // Called on the main thread whenever the laid-out height changed.
    void setHeightHandler(std::function<void()> handler) { m_heightHandler = std::move(handler); }

    // The height of what is laid out so far, at the view's width.
    double laidOutHeight() const { return m_height; }
    // Whether the text has arrived and every block (and the note) is laid out at the current width.
    bool isLaidOut() const { return m_loaded && m_next >= m_labels.size(); }
    size_t blockCount() const { return m_text.blocks.size(); }
    bool isTruncated() const { return m_text.truncated; }
    // The note under a cut preview (empty when the whole file is shown).
    std::string note() const;

    void layoutSubviews() override;

private:
    void textArrived(XQPreviewText text);
    void scheduleSlice();
    void layOutSlice();

    std::vector<std::shared_ptr<ui::Label>> m_labels; // the blocks, then the note
    XQPreviewText m_text;
    bool m_loaded = false;
    bool m_sliceScheduled = false;
    size_t m_next = 0; // the first label not laid out at m_width
    double m_width = 0;
    double m_height = 0;
    std::function<void()> m_heightHandler;
};
