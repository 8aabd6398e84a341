/*
 * Turns camera frames into lists of codes: the part of interest of a frame is copied out as grey
 * levels and scanned by zbar. read() does this on the calling thread, while scan() sends the same
 * work to a background queue and brings the codes back to the main thread. One background read
 * runs at a time; a frame given meanwhile takes the single waiting place, and the end of one read
 * starts the next. Each read works on copies of the settings. A generation number, moved on by
 * reset() and the destructor, keeps the codes of forgotten frames from the handler.
 */
#include "platform/media/CodeReader.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"

#include <cairo.h>
#include <glib.h>
#include <zbar.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace media {

namespace {

    zbar::zbar_symbol_type_t zbarSymbolOf(CodeType type)
    {
        switch (type) {
        case CodeType::EAN13:
            return zbar::ZBAR_EAN13;
        case CodeType::EAN8:
            return zbar::ZBAR_EAN8;
        case CodeType::UPCE:
            return zbar::ZBAR_UPCE;
        case CodeType::Code39:
            return zbar::ZBAR_CODE39;
        case CodeType::Code93:
            return zbar::ZBAR_CODE93;
        case CodeType::Code128:
            return zbar::ZBAR_CODE128;
        case CodeType::Interleaved2of5:
            return zbar::ZBAR_I25;
        case CodeType::QR:
            return zbar::ZBAR_QRCODE;
        }
        return zbar::ZBAR_NONE;
    }

    // Searches the forward mapping instead of keeping a second table, so the two directions cannot
    // disagree. A type missing from availableTypes() is not found here, and readFrame then drops
    // its symbols.
    std::optional<CodeType> codeTypeOfZbar(zbar::zbar_symbol_type_t symbol)
    {
        for (CodeType type : CodeReader::availableTypes()) {
            if (zbarSymbolOf(type) == symbol)
                return type;
        }
        return std::nullopt;
    }

    // The part of interest of a portrait frame: the landscape rectangle (x, y, w, h) turned a
    // quarter to the right is (1 - y - h, x, h, w).
    ui::Rect portraitPart(const ui::Rect& interest, double width, double height)
    {
        // For example, (0.25, 0.125, 0.5, 0.25) in a 720 x 1280 frame gives x = 0.625 * 720 = 450,
        // y = 0.25 * 1280 = 320, width 180 and height 640.
        ui::Rect unit = interest.standardized();
        ui::Rect part { (1 - unit.y() - unit.height()) * width, unit.x() * height, unit.height() * width,
            unit.width() * height };
        return part.intersection({ 0, 0, width, height });
    }

    // Uses nothing of a CodeReader, so read() can call it directly and readOnQueue from the
    // queue's thread. An empty result means no codes or a frame that could not be used.
    std::vector<MachineReadableCode> readFrame(
        const ui::Image& frame, const std::vector<CodeType>& types, const ui::Rect& interest)
    {
        std::vector<MachineReadableCode> codes;
        cairo_surface_t* surface = frame.cairoSurface();
        // The pixel walk below relies on four bytes per pixel in ARGB32 order, so other formats
        // are turned away.
        if (types.empty() || !surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
            return codes;
        int width = cairo_image_surface_get_width(surface);
        int height = cairo_image_surface_get_height(surface);
        ui::Rect part = portraitPart(interest, width, height);
        // Rounds outwards so that partly covered pixels count: a part from 10.4 to 20.2 gives left
        // 10 and 21 - 10 = 11 columns. The minimum keeps the copy inside the surface.
        int left = int(std::floor(part.x()));
        int top = int(std::floor(part.y()));
        int columns = std::min(width - left, int(std::ceil(part.maxX())) - left);
        int rows = std::min(height - top, int(std::ceil(part.maxY())) - top);
        if (columns <= 0 || rows <= 0)
            return codes;

        // Only read: the frame may be on screen at the same time.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Bytes from one row to the next, which may be more than width * 4; the grey copy is
        // packed without such padding.
        int stride = cairo_image_surface_get_stride(surface);
        // Grey levels (Y800) of the part, as the reader takes them; zbar frees them with the image.
        auto* grey = static_cast<unsigned char*>(malloc(size_t(columns) * size_t(rows)));
        if (!grey)
            return codes;
        for (int row = 0; row < rows; ++row) {
            const unsigned char* pixel = data + size_t(top + row) * stride + size_t(left) * 4;
            unsigned char* out = grey + size_t(row) * columns;
            // The weights add up to 256, so the shift by 8 scales back to 0 to 255: white stays
            // 255, pure red becomes 255 * 77 >> 8 = 76.
            for (int column = 0; column < columns; ++column, pixel += 4) {
                // ARGB32 in memory: blue, green, red, alpha (premultiplied; frames are opaque).
                out[column] = (unsigned char)((pixel[2] * 77 + pixel[1] * 150 + pixel[0] * 29) >> 8);
            }
        }

        zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
        // ZBAR_NONE addresses every symbology at once. This has to come before the loop, which
        // would otherwise have its choices switched off again.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        for (CodeType type : types)
            zbar::zbar_image_scanner_set_config(scanner, zbarSymbolOf(type), zbar::ZBAR_CFG_ENABLE, 1);
        zbar::zbar_image_t* image = zbar::zbar_image_create();
        zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image, unsigned(columns), unsigned(rows));
        // The image owns the grey levels from here on. zbar_image_free_data releases them with
        // free(), which is why they come from malloc.
        zbar::zbar_image_set_data(image, grey, size_t(columns) * size_t(rows), zbar::zbar_image_free_data);
        // Zero means no symbols and a negative value an error; both leave the list empty.
        if (zbar::zbar_scan_image(scanner, image) > 0) {
            for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image); symbol;
                 symbol = zbar::zbar_symbol_next(symbol)) {
                auto type = codeTypeOfZbar(zbar::zbar_symbol_get_type(symbol));
                if (!type)
                    continue;
                MachineReadableCode code;
                code.type = *type;
                const char* bytes = zbar::zbar_symbol_get_data(symbol);
                // With an explicit length GLib also refuses text holding a NUL. A code whose bytes
                // fail the check is still reported, without text.
                unsigned length = zbar::zbar_symbol_get_data_length(symbol);
                if (bytes && g_utf8_validate(bytes, gssize(length), nullptr))
                    code.text = std::string(bytes, length);
                codes.push_back(std::move(code));
            }
        }
        // The symbols and their bytes go with the image, so the texts had to be copied before
        // this.
        zbar::zbar_image_destroy(image);
        zbar::zbar_image_scanner_destroy(scanner);
        return codes;
    }

} // namespace

// The views point at string literals and stay valid for the whole run.
std::string_view codeTypeName(CodeType type)
{
    switch (type) {
    case CodeType::EAN13:
        return "org.gs1.EAN-13";
    case CodeType::EAN8:
        return "org.gs1.EAN-8";
    case CodeType::UPCE:
        return "org.gs1.UPC-E";
    case CodeType::Code39:
        return "org.iso.Code39";
    case CodeType::Code93:
        return "com.intermec.Code93";
    case CodeType::Code128:
        return "org.iso.Code128";
    case CodeType::Interleaved2of5:
        return "org.ansi.Interleaved2of5";
    case CodeType::QR:
        return "org.iso.QRCode";
    }
    return "";
}

// The state scan() shares with its reads off the main thread.
struct CodeReader::Scanning {
    std::shared_ptr<base::BackgroundQueue> queue = base::BackgroundQueue::create("code-reader");
    std::function<void(const std::vector<MachineReadableCode>&)> handler;
    // Which frames are still wanted: reset() moves it on. Main thread.
    uint64_t generation = 0;
    // Set from the start of a read until its completion on the main thread; meanwhile scan() only
    // stores its frame.
    bool reading = false;
    // One place, not a list: if B and C arrive while A is read, B is dropped and C is read next.
    std::shared_ptr<ui::Image> waiting;
    // The reader's settings as of the last change, copied into each read.
    std::vector<CodeType> types;
    ui::Rect interest { 0, 0, 1, 1 };
    // Counted on the queue's thread, which never holds the state itself (its last owner going
    // away there would end the queue from its own thread).
    std::shared_ptr<std::atomic<uint64_t>> framesRead = std::make_shared<std::atomic<uint64_t>>(0);
};

// The state is held through a shared pointer so that a completion can tell, through a weak one,
// whether it still exists.
CodeReader::CodeReader()
    : m_scanning(std::make_shared<Scanning>())
{
}

CodeReader::~CodeReader()
{
    // The handler may destroy the reader while a completion still holds this state, so both steps
    // are needed to stop later deliveries.
    m_scanning->handler = nullptr;
    ++m_scanning->generation;
}

std::vector<CodeType> CodeReader::availableTypes()
{
    return { CodeType::EAN13, CodeType::EAN8, CodeType::UPCE, CodeType::Code39, CodeType::Code93,
        CodeType::Code128, CodeType::Interleaved2of5, CodeType::QR };
}

void CodeReader::setTypes(std::vector<CodeType> types)
{
    // The second copy is taken from the member because the argument is empty after the move. A
    // read already running keeps its old types.
    m_types = std::move(types);
    m_scanning->types = m_types;
}

void CodeReader::setRectOfInterest(const ui::Rect& rect)
{
    m_rectOfInterest = rect;
    // Kept as given; clipping waits until a frame's size is known.
    m_scanning->interest = rect;
}

// The same calculation as in readFrame but without its rounding, so the area scanned can be up to
// a pixel larger on each side.
ui::Rect CodeReader::frameRectOfInterest(double width, double height) const
{
    return portraitPart(m_rectOfInterest, width, height);
}

// Bypasses the queue, the handler and the generation, and does not add to framesRead().
std::vector<MachineReadableCode> CodeReader::read(const ui::Image& frame) const
{
    return readFrame(frame, m_types, m_rectOfInterest);
}

// The handler is looked up when a read completes, so a new one also receives the codes of a read
// already under way.
void CodeReader::setCodesHandler(std::function<void(const std::vector<MachineReadableCode>& codes)> handler)
{
    m_scanning->handler = std::move(handler);
}

void CodeReader::reset()
{
    // A running read is not stopped: it finishes and is counted, but its generation no longer
    // matches. Until then a new frame has to wait.
    ++m_scanning->generation;
    m_scanning->waiting = nullptr;
}

uint64_t CodeReader::framesRead() const
{
    return m_scanning->framesRead->load();
}

namespace {

    // Reads `frame` on the scanning queue, then, on the main thread, hands its codes on and
    // starts on the frame that waited meanwhile.
    void readOnQueue(const std::shared_ptr<CodeReader::Scanning>& scanning, std::shared_ptr<ui::Image> frame);

} // namespace

void CodeReader::scan(const std::shared_ptr<ui::Image>& frame)
{
    if (!frame)
        return;
    auto& scanning = *m_scanning;
    if (scanning.reading) {
        scanning.waiting = frame;
        return;
    }
    // Set before queueing so that the next scan() call cannot start a second read.
    scanning.reading = true;
    readOnQueue(m_scanning, frame);
}

namespace {

    void readOnQueue(const std::shared_ptr<CodeReader::Scanning>& scanning, std::shared_ptr<ui::Image> frame)
    {
        // Only a weak pointer travels with the completion, so a queued read does not keep the
        // state of a destroyed reader alive.
        std::weak_ptr<CodeReader::Scanning> weak = scanning;
        uint64_t generation = scanning->generation;
        // The settings are copied here on the main thread, so the setters can change them while
        // the queue's thread reads.
        scanning->queue->async(
            [counter = scanning->framesRead, frame = std::move(frame), types = scanning->types,
                interest = scanning->interest] {
                auto codes = readFrame(*frame, types, interest);
                // Counted before the completion runs, so a handler calling framesRead() finds its
                // own frame included.
                ++*counter;
                return codes;
            },
            [weak, generation](std::vector<MachineReadableCode> codes) {
                auto strong = weak.lock();
                if (!strong)
                    return;
                // Cleared before the handler is called, so that a scan() made inside it starts a
                // read at once.
                strong->reading = false;
                // A read started at generation 4 is dropped here if reset() has since moved it to
                // 5.
                if (strong->generation == generation && !codes.empty()) {
                    // Calls a copy, since the handler may replace or clear the stored one while it
                    // runs.
                    if (auto handler = strong->handler)
                        handler(codes);
                }
                // The handler may have reset the reader or given it a new frame already.
                if (!strong->reading && strong->waiting) {
                    // The waiting place is emptied as its frame is taken, so the same frame is not
                    // read twice.
                    strong->reading = true;
                    readOnQueue(strong, std::exchange(strong->waiting, nullptr));
                }
            });
    }

} // namespace

} // namespace media
