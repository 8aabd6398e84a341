#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Image;
}

namespace media {

// The machine-readable codes a camera's code reader knows.
enum class CodeType { EAN13, EAN8, UPCE, Code39, Code93, Code128, Interleaved2of5, QR };
// "org.gs1.EAN-13", "org.gs1.EAN-8", "org.gs1.UPC-E", "org.iso.Code39", "com.intermec.Code93",
// "org.iso.Code128", "org.ansi.Interleaved2of5", "org.iso.QRCode".
std::string_view codeTypeName(CodeType type);

// One code seen in a frame: its type and its text (none when its bytes are not UTF-8 text).
struct MachineReadableCode {
    CodeType type = CodeType::QR;
    std::optional<std::string> text;
};

// Reads bar codes and QR codes in camera frames (the capture's metadata output), with zbar.
//
// The rectangle of interest is given as the platform's metadata output takes it: normalised
// (0 to 1) in the camera's own landscape coordinate space, whose x axis runs down an upright
// portrait frame and whose y axis runs from its right edge to its left; (0, 0, 1, 1), the
// default, is the whole frame.
//
// read() works on the calling thread. scan() reads off the main thread: it takes the newest
// frame while no read is running (frames given meanwhile replace one another) and hands the
// codes of a frame that shows any to the codes handler on the main thread. Settings, scan(),
// reset() and the handler: main thread.
class CodeReader {
public:
    CodeReader();
    ~CodeReader();
    CodeReader(const CodeReader&) = delete;
    CodeReader& operator=(const CodeReader&) = delete;

    // Every type the reader offers, in the order of CodeType.
    static std::vector<CodeType> availableTypes();
    // The types looked for (none at first: nothing is read).
    const std::vector<CodeType>& types() const { return m_types; }
    void setTypes(std::vector<CodeType> types);
    const ui::Rect& rectOfInterest() const { return m_rectOfInterest; }
    void setRectOfInterest(const ui::Rect& rect);
    // The part of an upright frame of `width` x `height` pixels that the rectangle of interest
    // names (clipped to the frame).
    ui::Rect frameRectOfInterest(double width, double height) const;

    // The codes of the wanted types in the frame's part of interest, in the order zbar finds them.
    std::vector<MachineReadableCode> read(const ui::Image& frame) const;

    void scan(const std::shared_ptr<ui::Image>& frame);
    void setCodesHandler(std::function<void(const std::vector<MachineReadableCode>& codes)> handler);
    // Frames given to scan() are forgotten: their codes never reach the handler.
    void reset();
    // Frames read to the end by scan() since the reader was made (none found or some).
    uint64_t framesRead() const;

    struct Scanning;

private:
    std::vector<CodeType> m_types;
    ui::Rect m_rectOfInterest { 0, 0, 1, 1 };
    std::shared_ptr<Scanning> m_scanning;
};

} // namespace media
