/*
 * Turns CSS background and border values into what a layer shows, either a plain colour or one
 * drawn bitmap. The style methods store values in members and call setNeedsDisplay, which posts a
 * single display to the main run loop; display then reads those members together with the current
 * bounds. An image from a URL arrives later through loadImage, imageDidLoad and imageDidDecode,
 * each answer being matched against m_imageURL before it is used. Decoded images, animation frames
 * and rendered gradients all end up in m_image, which drawBackgroundInContext sizes, positions and
 * tiles. The host supplies insets, units and views, and the code copes with having none.
 */
#include "native/core/drawing/QNTBackgroundLayer.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/drawing/QNTExtensionImage.h"
#include "native/core/drawing/QNTGradient.h"
#include "native/core/drawing/QNTImageDecoder.h"
#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The file a background's file URL names; none for other addresses.
std::optional<std::string> backgroundFilePath(const std::string& url)
{
    // A plain absolute path already names a file and needs no decoding.
    if (url.starts_with("/"))
        return url;
    if (!url.starts_with("file:"))
        return std::nullopt;
    char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    // A file URL that cannot be converted gives an empty path, not none: none would send loadImage
    // down the download route.
    if (!path)
        return std::string();
    std::string result = path;
    g_free(path);
    return result;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size check comes first because text.size() - suffix.size() would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isGradientName(std::string_view name)
{
    // Matching the ending covers the linear, radial and conic forms along with their repeating
    // variants.
    return endsWith(name, "-gradient");
}

std::string join(const std::vector<std::string>& words, size_t from, size_t count)
{
    std::string out;
    // The run is also bounded by the end of the list, so a count that reaches past it gives a
    // shorter text.
    for (size_t i = from; i < from + count && i < words.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += words[i];
    }
    return out;
}

// The first tile's offset along one axis: the position's remainder (integer parts) by the tile,
// moved back by one tile when positive, so that tiles cover the box from its start.
double firstTileOffset(double position, double tile)
{
    constexpr auto bound = static_cast<long>(base::limits::maxLength);
    // The remainder is taken on bounded integers. A tile whose integer part is 0 gets offset 0, as
    // a remainder by zero is undefined.
    long whole = base::boundedInteger<long>(tile, -bound, bound);
    double r
        = whole != 0 ? static_cast<double>(base::boundedInteger<long>(position, -bound, bound) % whole) : 0;
    // With a tile of 10, position 25 leaves 5 and starts at -5, while position -25 leaves -5 and
    // stays there. Either way the first tile begins at or before 0.
    return r > 0 ? r - tile : r;
}

bool castsShadow(const ui::View& view)
{
    const ui::Layer* layer = view.layer();
    // Opacity and colour alpha are multiplied, so a shadow counts only when both are above zero.
    return layer && layer->shadowOpacity() * layer->shadowColor().resolved().alpha() > 0;
}

} // namespace

// The layer has to be owned by a shared pointer before it is used, because setNeedsDisplay, the
// loads and the attachment call shared_from_this; the private constructor leads creation through
// here. The z position of -1 puts it behind sibling layers at the default 0.
std::shared_ptr<QNTBackgroundLayer> QNTBackgroundLayer::create(std::shared_ptr<QNTBackgroundLayerHost> host)
{
    std::shared_ptr<QNTBackgroundLayer> layer(new QNTBackgroundLayer(std::move(host)));
    layer->setZPosition(-1);
    return layer;
}

// The host is held strongly and lives at least as long as the layer. It may be null: insets then
// count as zero, and attaching, view masks and transitions are skipped.
QNTBackgroundLayer::QNTBackgroundLayer(std::shared_ptr<QNTBackgroundLayerHost> host)
    : m_host(std::move(host))
{
}

QNTBackgroundLayer::~QNTBackgroundLayer()
{
    // The helper is shared, so dropping this reference need not be the end of it; it is told
    // explicitly to finish.
    if (m_imageHelper)
        m_imageHelper->invalidate();
}

// Made on first use, with the host's unit context as it is at that moment. computeCornerRadii is
// const and does not create it, so a layer whose border info was never asked for has square
// corners.
QNTBorderInfo& QNTBackgroundLayer::borderInfo()
{
    if (!m_borderInfo)
        m_borderInfo = std::make_unique<QNTBorderInfo>(
            m_host ? m_host->unitContext() : std::weak_ptr<const QNTUnitContext>());
    return *m_borderInfo;
}

// The result is a plain pointer that holds no share in the context: callers pass it straight into
// a conversion and do not keep it. It is null without a host or once the context is gone.
const QNTUnitContext* QNTBackgroundLayer::unitContext() const
{
    if (!m_host)
        return nullptr;
    return m_host->unitContext().lock().get();
}

double QNTBackgroundLayer::contentsScale() const
{
    // Zero or less means no scale was set. The screen is asked at each call, so a bitmap takes the
    // scale current when it is drawn.
    return m_contentsScale > 0 ? m_contentsScale : ui::Screen::main().scale();
}

void QNTBackgroundLayer::applyStyle(const QNTStyleDictionary& style)
{
    applyBorderStyle(style);
    applyBackgroundStyle(style);
}

void QNTBackgroundLayer::applyBorderStyle(const QNTStyleDictionary&)
{
    if (borderInfo().needsDisplay())
        setNeedsDisplay();
}

bool QNTBackgroundLayer::isBox(std::string_view text)
{
    return text == "border-box" || text == "padding-box" || text == "content-box";
}

// Gives each word to the first part that accepts it and is still free, so the order of the tests
// matters. Of two box words the first becomes the origin and the second the clip: "border-box
// content-box" sets origin border-box and clip content-box. Words that no part accepts are taken
// as position and size.
QNTBackgroundLayer::BackgroundParts QNTBackgroundLayer::parseBackground(std::string_view text)
{
    BackgroundParts parts;
    auto tokens = QNTString::componentsSeparatedByWhitespaceString(text);
    size_t unclassified = 0;
    std::optional<size_t> firstUnclassified;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (!parts.color && XQColor::isValidColor(token))
            parts.color = token;
        else if (!parts.image && (token == "none" || QNTConvert::canConvertCSSFunction(token)))
            parts.image = token;
        else if (!parts.repeat
            && (token.find("repeat") != std::string::npos || token == "space" || token == "round"))
            parts.repeat = token;
        else if (!parts.attachment && (token == "scroll" || token == "fixed" || token == "local"))
            parts.attachment = token;
        else if (!parts.origin && isBox(token))
            parts.origin = token;
        else if (!parts.clip && (isBox(token) || token == "text"))
            parts.clip = token;
        else {
            if (!firstUnclassified)
                firstUnclassified = i;
            ++unclassified;
        }
    }
    // The position and size words are expected side by side: the run starts at the first
    // unclassified word and is as long as their count. In "red url(a.png) center / cover
    // no-repeat" the words "center", "/" and "cover" are left over, giving the run "center /
    // cover".
    if (firstUnclassified) {
        std::string run = join(tokens, *firstUnclassified, unclassified);
        size_t slash = run.find('/');
        // Without a slash the whole run is the position. With one, spaces around it may stay in
        // both parts; drawing trims the size and splits the position at whitespace.
        parts.position = run.substr(0, slash);
        if (slash != std::string::npos) {
            std::string rest = run.substr(slash + 1);
            parts.size = rest.substr(0, rest.find('/'));
        }
    }
    // Attachment, origin and clip get no default here. When they are not written they stay empty,
    // and applyBackgroundStyle leaves the layer's present values alone.
    if (!parts.color)
        parts.color = "";
    if (!parts.image)
        parts.image = "none";
    if (!parts.position)
        parts.position = "0% 0%";
    if (!parts.repeat)
        parts.repeat = "repeat";
    if (!parts.size)
        parts.size = "auto";
    return parts;
}

// Merges the shorthand with the single properties of the same dictionary. A single property wins
// over the shorthand's part whatever their order in the style, and a property found in neither
// place keeps its earlier value.
void QNTBackgroundLayer::applyBackgroundStyle(const QNTStyleDictionary& style)
{
    BackgroundParts defaults;
    if (const std::string* background = QNTStyle::find(style, "background"))
        defaults = parseBackground(QNTString::trim(*background));
    auto value = [&style](std::string_view key, const std::optional<std::string>& fallback) {
        const std::string* found = QNTStyle::find(style, key);
        return found ? std::optional<std::string>(*found) : fallback;
    };

    if (auto attachment = value("backgroundAttachment", defaults.attachment))
        applyBackgroundAttachment(attachment);
    // Both members are references, to the parsed defaults and to the layer's own fields, so
    // assigning to the field stores into the layer. The table is only valid during this call.
    struct Longhand {
        std::string_view key;
        const std::optional<std::string>& fallback;
        std::optional<std::string>& field;
    };
    Longhand longhands[] = {
        { "backgroundSize", defaults.size, m_size },
        { "backgroundRepeat", defaults.repeat, m_repeat },
        { "backgroundOrigin", defaults.origin, m_origin },
        { "backgroundClip", defaults.clip, m_clip },
        { "backgroundPosition", defaults.position, m_position },
    };
    for (auto& longhand : longhands) {
        if (auto found = value(longhand.key, longhand.fallback)) {
            longhand.field = *found;
            // Asking once per changed property costs little, since the requests collapse into one
            // queued display.
            setNeedsDisplay();
        }
    }

    if (auto color = value("backgroundColor", defaults.color)) {
        // The flag is filled in by the colour check and remembered, because
        // userInterfaceStyleDidChange redraws only for colours marked this way.
        bool custom = false;
        if (XQColor::isValidColor(*color, custom)) {
            m_isSystemBackgroundColor = custom;
            m_backgroundColor = XQColor::colorFromNSString(*color);
            // An empty colour, which is what the shorthand gives when none is written, removes the
            // old one. Other text that is no colour leaves the old colour in place.
            setNeedsDisplay();
        } else if (color->empty()) {
            m_isSystemBackgroundColor = false;
            m_backgroundColor.reset();
            setNeedsDisplay();
        }
    }

    auto image = value("backgroundImage", defaults.image);
    if (!image)
        return;
    m_imageFunction = QNTConvert::convertCSSFunction(*image);
    if (!m_imageFunction) {
        // Clearing the address as well makes a late answer for the old image fail the comparison
        // with m_imageURL.
        if (image->empty() || *image == "none") {
            stopImage();
            m_imageURL.reset();
            setNeedsDisplay();
        }
        return;
    }
    if (m_imageFunction->name() == "url" && !m_imageFunction->arguments().empty()) {
        std::string argument = m_imageFunction->arguments().front();
        // Without a host the argument is used as written. A path that resolves to nothing leaves
        // the address empty, and no load starts.
        std::optional<std::string> path
            = m_host ? m_host->pathForURL(argument) : std::optional<std::string>(argument);
        std::optional<std::string> url = path ? toRequestUrl(*path) : std::nullopt;
        // Only a changed address blanks the layer. Applying the same address again keeps the
        // present image on screen while it is loaded once more.
        if (m_imageURL && m_imageURL != url) {
            setContents(nullptr);
            stopImage();
        }
        m_imageURL = url;
        if (url)
            loadImage(*url);
        return;
    }
    // Dropping m_image makes the next drawing render the gradient, which happens there because the
    // tile size is not known before.
    if (isGradientName(m_imageFunction->name())) {
        m_image.reset();
        setNeedsDisplay();
    }
}

void QNTBackgroundLayer::stopImage()
{
    // The old image's decode and frames go with it.
    m_decodeRequest.reset();
    if (m_imageHelper) {
        m_imageHelper->stopAnimating();
        m_imageHelper->setAnimatedImage(nullptr);
    }
    // Cleared after the helper has stopped, so that a frame handed over on the way could not
    // remain as the background.
    m_image.reset();
}

void QNTBackgroundLayer::loadImage(const std::string& url)
{
    // The callbacks hold the layer weakly: a load in progress does not keep it alive, and an
    // answer after its end does nothing. shared_from_this yields the base layer type, hence the
    // casts back.
    std::weak_ptr<ui::Layer> weakSelf = shared_from_this();
    if (auto path = backgroundFilePath(url)) {
        // A file is read and decoded off the main thread.
        m_decodeRequest
            = QNTImageDecoder::decodeFile(*path, [weakSelf, url](std::shared_ptr<QNTExtensionImage> image) {
                  if (auto self = std::static_pointer_cast<QNTBackgroundLayer>(weakSelf.lock()))
                      self->imageDidDecode(url, std::move(image));
              });
        return;
    }
    // May answer twice: a cached copy, then the fresh download.
    dataWithURL(url, [weakSelf, url](std::optional<std::vector<uint8_t>> data, const std::string&) {
        auto self = std::static_pointer_cast<QNTBackgroundLayer>(weakSelf.lock());
        if (self)
            self->imageDidLoad(url, data);
    });
}

void QNTBackgroundLayer::imageDidLoad(const std::string& url, const std::optional<std::vector<uint8_t>>& data)
{
    // A failed or empty answer changes nothing, so a good cached copy survives a failed refresh.
    // An answer for an address the layer no longer shows is dropped.
    if (!data || data->empty() || m_imageURL != url)
        return;
    std::weak_ptr<ui::Layer> weakSelf = shared_from_this();
    // A second answer for the same address replaces the request of the first. The scale is derived
    // from the address, since the bytes are passed on without a name.
    m_decodeRequest = QNTImageDecoder::decodeData(
        *data, ui::Image::scaleForFileName(url), [weakSelf, url](std::shared_ptr<QNTExtensionImage> image) {
            if (auto self = std::static_pointer_cast<QNTBackgroundLayer>(weakSelf.lock()))
                self->imageDidDecode(url, std::move(image));
        });
}

void QNTBackgroundLayer::imageDidDecode(const std::string& url, std::shared_ptr<QNTExtensionImage> image)
{
    m_decodeRequest.reset();
    // The address is compared again because it may have changed during the decode; an empty
    // m_imageURL never equals the answer's address.
    if (m_imageURL != url)
        return;
    // An animated image plays through the helper from its first frame; data that is no image
    // clears the image.
    if (image && image->isAnimated()) {
        if (!m_imageHelper) {
            m_imageHelper = QNTAnimatedImageHelper::create();
            // The helper keeps its delegate weakly, so the layer owning the helper and being its
            // delegate forms no ownership cycle.
            m_imageHelper->setDelegate(std::static_pointer_cast<QNTBackgroundLayer>(shared_from_this()));
        }
        // The helper is reused from image to image: it is stopped before the swap and started
        // after it, so the previous image's frame position does not carry over.
        m_imageHelper->stopAnimating();
        m_imageHelper->setAnimatedImage(image);
        m_imageHelper->startAnimating();
    } else if (m_imageHelper) {
        m_imageHelper->setAnimatedImage(nullptr);
        m_imageHelper->stopAnimating();
    }
    // Set in every case, after the helper's work: an animated image also has something to show
    // without waiting for a tick, and a failed decode leaves null.
    m_image = image ? image->image() : nullptr;
    setNeedsDisplay();
}

void QNTBackgroundLayer::handleCurrentImage(std::shared_ptr<ui::Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

void QNTBackgroundLayer::applyBackgroundAttachment(const std::optional<std::string>& attachment)
{
    if (!m_host)
        return;
    ui::View* target = nullptr;
    if (attachment && *attachment == "local")
        target = m_host->scrollView();
    // A "local" background falls back to the component's own view when the host has no scroll
    // view; every other attachment goes there directly.
    if (!target)
        target = m_host->view();
    if (!target || !target->layer())
        return;
    auto self = shared_from_this();
    // Already the first sublayer of the right target: taking it out and putting it back would only
    // disturb the layer tree.
    if (superlayer().get() == target->layer() && !target->layer()->sublayers().empty()
        && target->layer()->sublayers().front() == self)
        return;
    removeFromSuperlayer();
    target->layer()->insertSublayer(self, 0);
}

void QNTBackgroundLayer::setLayerFrame(const ui::Rect& frame)
{
    // The comparison has to come before setFrame, which changes the bounds. A rendered gradient
    // fits one size only and is dropped, while a loaded image is kept and scaled again when drawn.
    // A pure move needs no new bitmap.
    if (frame.size != bounds().size) {
        if (m_imageFunction && isGradientName(m_imageFunction->name()))
            m_image.reset();
        setNeedsDisplay();
    }
    setFrame(frame);
}

void QNTBackgroundLayer::setNeedsDisplay()
{
    // Two flags work together: m_needsDisplay says that drawing is due, m_displayQueued that a
    // task is already posted. If displayIfNeeded is called directly first, the posted task finds
    // nothing due and does not draw again.
    m_needsDisplay = true;
    if (m_displayQueued)
        return;
    m_displayQueued = true;
    std::weak_ptr<ui::Layer> weakSelf = shared_from_this();
    base::RunLoop::main().post([weakSelf] {
        auto self = std::static_pointer_cast<QNTBackgroundLayer>(weakSelf.lock());
        if (!self)
            return;
        // Cleared before drawing, so a request made during the display posts a task of its own.
        self->m_displayQueued = false;
        self->displayIfNeeded();
    });
}

void QNTBackgroundLayer::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

// Percentages refer to the width for the horizontal radius and to the height for the vertical one:
// 50% on an 80 by 40 box gives 40 by 20. Negative points become 0, as do units other than points
// and percent.
ui::Size QNTBackgroundLayer::sizeValueWithRadiusValue(const QNTBorderRadiusValue& value) const
{
    auto resolve = [](const QNTValue& v, double length) {
        if (v.unit == QNTValue::Point)
            return std::max(static_cast<double>(v.value), 0.0);
        if (v.unit == QNTValue::Percent)
            return length * v.value / 100;
        return 0.0;
    };
    return { resolve(value.x, bounds().width()), resolve(value.y, bounds().height()) };
}

// Shrinks radii that do not fit. Each side gets a factor of its length over the sum of its two
// radii when they overlap, and each corner takes the smaller factor of its two sides. On a 100 by
// 40 box with radii of 30, the top needs 60 of 100 and keeps 1, the left needs 60 of 40 and gets
// 2/3, so the corners become 20.
QNTCornerRadii QNTBackgroundLayer::computeCornerRadii() const
{
    if (!m_borderInfo)
        return {};
    ui::Size tl = sizeValueWithRadiusValue(m_borderInfo->borderTopLeftRadius());
    ui::Size tr = sizeValueWithRadiusValue(m_borderInfo->borderTopRightRadius());
    ui::Size bl = sizeValueWithRadiusValue(m_borderInfo->borderBottomLeftRadius());
    ui::Size br = sizeValueWithRadiusValue(m_borderInfo->borderBottomRightRadius());
    double W = bounds().width();
    double H = bounds().height();
    // Dividing only when the sum exceeds the length also keeps a zero sum out of the division.
    auto factor = [](double length, double sum) { return sum > length ? length / sum : 1.0; };
    double top = factor(W, tl.width + tr.width);
    double bottom = factor(W, bl.width + br.width);
    double left = factor(H, tl.height + bl.height);
    double right = factor(H, tr.height + br.height);
    // Both axes of a corner use the same factor, which keeps its shape. Negative percentages, let
    // through by sizeValueWithRadiusValue, end at 0 here.
    auto scaled = [](const ui::Size& corner, double f) {
        return ui::Size { std::max(corner.width * f, 0.0), std::max(corner.height * f, 0.0) };
    };
    return { scaled(tl, std::min(top, left)), scaled(tr, std::min(top, right)),
        scaled(bl, std::min(bottom, left)), scaled(br, std::min(bottom, right)) };
}

// The widths count only if at least one border style is set; otherwise the insets are zero. The
// order is top, left, bottom, right.
ui::EdgeInsets QNTBackgroundLayer::bordersAsInsets()
{
    QNTBorderInfo& info = borderInfo();
    if (info.borderStyle() == 0 && info.borderTopStyle() == 0 && info.borderRightStyle() == 0
        && info.borderBottomStyle() == 0 && info.borderLeftStyle() == 0)
        return {};
    double base = std::max(info.borderWidth(), 0.0);
    // A negative side width stands for "not set" and takes the common width, while 0 is a real
    // value. With a common width of 2, a top of 0 and the other sides at -1, the insets are 0, 2,
    // 2, 2.
    auto side = [base](double width) { return width >= 0 ? width : base; };
    return { side(info.borderTopWidth()), side(info.borderLeftWidth()), side(info.borderBottomWidth()),
        side(info.borderRightWidth()) };
}

QNTBorderColors QNTBackgroundLayer::borderColors()
{
    QNTBorderInfo& info = borderInfo();
    // A side without its own colour takes the common one, which may be empty too. The order
    // matches bordersAsInsets, as both go to the same drawing call.
    auto side = [&info](const std::optional<ui::Color>& color) { return color ? color : info.borderColor(); };
    return { side(info.borderTopColor()), side(info.borderLeftColor()), side(info.borderBottomColor()),
        side(info.borderRightColor()) };
}

void QNTBackgroundLayer::display()
{
    // Cleared before any work, so that a request made while drawing is not lost. A box without
    // area draws nothing and also uses up the request; the next change of size through
    // setLayerFrame asks again.
    m_needsDisplay = false;
    ui::Rect box = bounds();
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    // A change of the background colour alone animates through the layer's own colour (the
    // component's action); a new bitmap fades in over the old one when a transition asks.
    std::shared_ptr<ui::Image> shownContents = contents();
    // The old contents and colour have to be read before the code below overwrites them, as the
    // crossfade starts from them.
    std::optional<ui::Color> shownColor = backgroundColor();
    QNTCornerRadii radii = computeCornerRadii();
    bool rounded = radii.isRounded();
    // Nothing here needs a bitmap, so the layer's own colour is enough. An old bitmap, if there
    // was one, fades out over it.
    if (!rounded && borderInfo().borderStyle() == 0 && !m_imageFunction) {
        setBackgroundColor(m_backgroundColor);
        setContents(nullptr);
        if (shownContents)
            crossfadeFrom(shownContents, std::nullopt);
        return;
    }
    std::weak_ptr<ui::Layer> weakSelf = shared_from_this();
    // Called back by the border drawing to paint the background inside the same bitmap, so border
    // and background stay one picture.
    QNTBackgroundDrawing background = [weakSelf](cairo_t* cr) {
        if (auto self = std::static_pointer_cast<QNTBackgroundLayer>(weakSelf.lock()))
            self->drawBackgroundInContext(cr);
    };
    auto image = QNTStrokedBorderImage(borderInfo().borderStyle(), radii, borderColors(), box.size,
        bordersAsInsets(), rounded, background, contentsScale());
    // Without a bitmap the plain colour still shows, as in the simple case above.
    if (!image) {
        setBackgroundColor(m_backgroundColor);
        setContents(nullptr);
        if (shownContents)
            crossfadeFrom(shownContents, std::nullopt);
        return;
    }
    // The colour is already in the bitmap. Left on the layer too, it would fill the square corners
    // outside the radii and be blended twice when translucent.
    setBackgroundColor(std::nullopt);
    setContents(image);
    setContentsGravity(ui::ContentsGravity::Resize);
    updateMasks(rounded, radii);
    // An old bitmap already contains its colour, so the colour is passed on only when the layer
    // was showing nothing else.
    if (shownContents || shownColor)
        crossfadeFrom(shownContents, shownContents ? std::nullopt : shownColor);
}

// Puts a temporary sublayer with the old look over the new contents and fades it out with the
// timing of the host's transition. Without a transition the change is immediate.
void QNTBackgroundLayer::crossfadeFrom(
    const std::shared_ptr<ui::Image>& shown, const std::optional<ui::Color>& color)
{
    auto described = m_host ? m_host->contentsTransition() : nullptr;
    if (!described)
        return;
    auto fading = ui::Layer::create();
    fading->setFrame(ui::Rect(ui::Point(), bounds().size));
    fading->setContents(shown);
    fading->setContentsGravity(ui::ContentsGravity::Resize);
    fading->setBackgroundColor(color);
    // Invisible once the animation is over, and gone when it stops.
    fading->setOpacity(0);
    addSublayer(fading);
    auto animation = ui::BasicAnimation::create("opacity");
    animation->setDuration(described->duration());
    animation->setBeginTime(described->beginTime());
    animation->setTimingFunction(described->timingFunction());
    animation->setFromValue(ui::AnimationValue(1.0));
    animation->setToValue(ui::AnimationValue(0.0));
    // Filling both ways shows the old look at full opacity during a delay before the animation
    // begins and keeps it at 0 after the end.
    animation->setFillMode(ui::FillMode::Both);
    // Held weakly because the animation is attached to this very layer; a strong reference could
    // keep the two alive through each other.
    std::weak_ptr<ui::Layer> weakFading = fading;
    animation->setDidStop([weakFading](ui::Animation&, bool) {
        if (auto layer = weakFading.lock())
            layer->removeFromSuperlayer();
    });
    fading->addAnimation(animation);
}

// Chooses which layer carries the rounded mask. Normally it is the view's, which clips the
// background and the children together. A mask there would also cut off a shadow outside the box,
// so a view that casts one without clipping gets two masks instead, on this layer and on its
// content view.
void QNTBackgroundLayer::updateMasks(bool rounded, const QNTCornerRadii& radii)
{
    ui::View* view = m_host ? m_host->view() : nullptr;
    ui::View* content = m_host ? m_host->contentView() : nullptr;
    bool maskOwnLayer = view && !view->clipsToBounds() && castsShadow(*view);
    ui::Layer* target = nullptr;
    if (maskOwnLayer)
        target = content ? content->layer() : nullptr;
    else if (view)
        target = view->layer();
    // Square corners take the masks away again from this layer and from the target chosen above.
    if (!rounded) {
        setMask(nullptr);
        if (target)
            target->setMask(nullptr);
        return;
    }
    auto makeMask = [this](const QNTCornerRadii& corners, const ui::Rect& rect) {
        auto mask = ui::Layer::create();
        mask->setFrame(rect);
        mask->setContents(QNTRoundedMaskImage(corners, rect.size, contentsScale()));
        return mask;
    };
    ui::Rect own = bounds();
    if (!maskOwnLayer) {
        if (target)
            target->setMask(makeMask(radii, ui::Rect({ 0, 0 }, own.size)));
        return;
    }
    setMask(makeMask(radii, ui::Rect({ 0, 0 }, own.size)));
    if (content && content->layer()) {
        ui::Rect contentBounds = content->layer()->bounds();
        // The content view lies inside the border box, so its corners are worked out from the
        // outer radii and the content inset, and its mask has the content's own size.
        content->layer()->setMask(makeMask(
            QNTInnerCornerRadii(radii, m_host->contentInset()), ui::Rect({ 0, 0 }, contentBounds.size)));
    }
}

// Paints the colour first, then the image tiles over it. The clip property limits both, while the
// origin property only decides the box in which the image is sized and positioned.
void QNTBackgroundLayer::drawBackgroundInContext(cairo_t* cr)
{
    ui::Rect bounds = this->bounds();
    bounds.origin = { 0, 0 };
    ui::EdgeInsets padding = m_host ? m_host->paddingInset() : ui::EdgeInsets();
    ui::EdgeInsets content = m_host ? m_host->contentInset() : ui::EdgeInsets();
    ui::Rect clip = bounds;
    cairo_save(cr);
    // Values other than the two inner boxes, border-box included, clip to the whole box. The clip
    // lasts until the cairo_restore at the end.
    if (m_clip) {
        if (*m_clip == "padding-box")
            clip = bounds.inset(padding);
        else if (*m_clip == "content-box")
            clip = bounds.inset(content);
        cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
        cairo_clip(cr);
    }
    if (m_backgroundColor) {
        ui::Color color = m_backgroundColor->resolved();
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
        cairo_fill(cr);
    }
    if (!m_imageFunction) {
        // This early way out needs its own restore: each save must be matched, or the clip would
        // reach the caller's later drawing.
        cairo_restore(cr);
        return;
    }
    // The image area is the padding box unless the origin names one of the other two boxes.
    ui::Rect box = bounds.inset(padding);
    if (m_origin && *m_origin == "border-box")
        box = bounds;
    else if (m_origin && *m_origin == "content-box")
        box = bounds.inset(content);

    // Sizing starts from the image's natural size, or from the whole area for a gradient not yet
    // rendered.
    ui::Size tile = m_image ? m_image->size() : box.size;
    if (m_size) {
        double ratio = tile.width / tile.height;
        std::string size = QNTString::trim(*m_size);
        // Cover fills the area and may overflow it, contain fits inside it. An image of 200 by 100
        // has ratio 2; in a 100 by 100 area cover keeps 200 by 100, while contain gives 100 by 50.
        if (size == "cover") {
            if (box.width() / box.height() > ratio)
                tile = { box.width(), box.width() / ratio };
            else
                tile = { box.height() * ratio, box.height() };
        } else if (size == "contain") {
            if (box.width() / box.height() < ratio)
                tile = { box.width(), box.width() / ratio };
            else
                tile = { box.height() * ratio, box.height() };
        } else if (size != "auto") {
            auto words = QNTString::componentsSeparatedByWhitespaceString(size);
            auto length = [this](const std::string& word, double whole, double current) {
                QNTValue value = QNTConvert::convertValue(word, unitContext());
                if (value.unit == QNTValue::Point)
                    return static_cast<double>(value.value);
                if (value.unit == QNTValue::Percent)
                    return whole * value.value / 100;
                return current;
            };
            // One word sets the width, and the height follows from the ratio: "50%" of a 100 wide
            // area with ratio 2 gives 50 by 25. A word that is neither points nor percent keeps
            // the tile's current length.
            if (words.size() == 1) {
                tile.width = length(words[0], box.width(), tile.width);
                tile.height = tile.width / ratio;
            } else if (words.size() == 2) {
                tile.width = length(words[0], box.width(), tile.width);
                tile.height = length(words[1], box.height(), tile.height);
            }
        }
    }

    // A gradient is rendered at the tile size just worked out and stays in m_image for later
    // drawings until it is dropped. While a url() image is still loading no name matches, and only
    // the colour shows.
    if (!m_image) {
        const std::string& name = m_imageFunction->name();
        const auto& arguments = m_imageFunction->arguments();
        if (name == "linear-gradient" || name == "repeating-linear-gradient")
            setLinearGradient(arguments, tile);
        else if (name == "radial-gradient" || name == "repeating-radial-gradient")
            setRadialGradient(arguments, tile);
        else if (name == "conic-gradient" || name == "repeating-conic-gradient")
            setConicGradient(arguments, tile);
    }
    // Tested again instead of using an else, because the gradient setters above may just have
    // filled m_image.
    if (m_image) {
        ui::Point position = m_position ? updateBackgroundPosition(box.origin, tile, box.size) : box.origin;
        drawTiles(cr, box, position, tile);
    }
    cairo_restore(cr);
}

void QNTBackgroundLayer::drawTiles(cairo_t* cr, const ui::Rect& box, ui::Point position, ui::Size tile)
{
    // A tile of no size (or not a number) draws nothing: there is nothing to step by.
    if (!(tile.width > 0) || !(tile.height > 0) || !std::isfinite(tile.width) || !std::isfinite(tile.height))
        return;
    std::string repeat = m_repeat ? QNTString::trim(*m_repeat) : std::string();
    if (repeat == "no-repeat") {
        m_image->draw(cr, { position, tile });
        return;
    }
    // Every value apart from the two single-axis ones, and "no-repeat" handled above, tiles in
    // both directions.
    bool alongX = repeat != "repeat-y";
    bool alongY = repeat != "repeat-x";
    double firstX = alongX ? firstTileOffset(position.x, tile.width) : position.x;
    double firstY = alongY ? firstTileOffset(position.y, tile.height) : position.y;
    // The tiles from the first one while their start lies inside the box, as one repeating
    // pattern fill instead of a tile at a time.
    auto extent = [](double first, double boxStart, double boxLength, double step) {
        // Counts whole tiles from the first one to the end of the box. With a box from 0 to 100, a
        // tile of 30 and a first start at -10, 110 / 30 rounds up to 4 tiles, or 120, which
        // reaches 110. At least one tile is drawn.
        double count = std::max(std::ceil((boxStart + boxLength - first) / step), 1.0);
        return count * step;
    };
    // On an axis without repetition the filled rectangle is one tile long, and this alone stops
    // the pattern, which repeats both ways.
    double width = alongX ? extent(firstX, box.x(), box.width(), tile.width) : tile.width;
    double height = alongY ? extent(firstY, box.y(), box.height(), tile.height) : tile.height;
    cairo_surface_t* surface = m_image->cairoSurface();
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t matrix;
    // A pattern matrix maps drawing coordinates to image pixels, not the reverse. A 200 pixel wide
    // image on a tile of 100 needs scale 2, and the shift by the first tile's start puts pixel 0
    // exactly there.
    cairo_matrix_init_scale(
        &matrix, m_image->pixelWidth() / tile.width, m_image->pixelHeight() / tile.height);
    cairo_matrix_translate(&matrix, -firstX, -firstY);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_save(cr);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, firstX, firstY, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

// Returns the tile's corner in the layer's coordinates, the area's origin included. The words are
// first sorted into a horizontal and a vertical one, then edge words become percentages, then both
// are resolved. No words, or more than four, give the origin.
ui::Point QNTBackgroundLayer::updateBackgroundPosition(ui::Point origin, ui::Size tile, ui::Size area) const
{
    auto tokens = QNTString::componentsSeparatedByWhitespaceString(m_position.value_or(""));
    auto isVerticalEdge = [](const std::string& t) { return t == "top" || t == "bottom"; };
    auto isHorizontalEdge = [](const std::string& t) { return t == "left" || t == "right"; };
    std::string horizontal;
    std::string vertical;
    switch (tokens.size()) {
    // A single word sets one axis and the other is centred: "top" becomes center and top, "20px"
    // becomes 20px and center.
    case 1:
        if (isVerticalEdge(tokens[0])) {
            horizontal = "center";
            vertical = tokens[0];
        } else {
            horizontal = tokens[0];
            vertical = "center";
        }
        break;
    case 2:
        // A vertical edge in first place or a horizontal one in second shows that the order is
        // reversed, as in "top left" or "center left".
        if (isVerticalEdge(tokens[0]) || isHorizontalEdge(tokens[1])) {
            horizontal = tokens[1];
            vertical = tokens[0];
        } else {
            horizontal = tokens[0];
            vertical = tokens[1];
        }
        break;
    // One axis has an edge word with a length, the other a single word. The length is used in
    // place of its edge word: "left 10px top" gives 10px across and top, "top 10px left" gives
    // left and 10px down.
    case 3: {
        const auto& a = tokens[0];
        const auto& b = tokens[1];
        const auto& c = tokens[2];
        if (isHorizontalEdge(a)) {
            horizontal = isVerticalEdge(b) ? a : b;
            vertical = c;
        } else if (isVerticalEdge(a)) {
            horizontal = c;
            vertical = isHorizontalEdge(b) ? a : b;
        } else if (isHorizontalEdge(b)) {
            horizontal = c;
            vertical = a;
        } else {
            horizontal = a;
            vertical = c;
        }
        break;
    }
    case 4:
        // Each edge word is followed by its length, so the lengths at places 1 and 3 are used:
        // "top 20px left 10px" gives 10px across and 20px down.
        if (isVerticalEdge(tokens[0]) || isHorizontalEdge(tokens[2])) {
            horizontal = tokens[3];
            vertical = tokens[1];
        } else {
            horizontal = tokens[1];
            vertical = tokens[3];
        }
        break;
    default:
        return origin;
    }
    auto keyword = [](const std::string& token, std::string_view start, std::string_view end) {
        if (token == start)
            return std::string("0");
        if (token == end)
            return std::string("100%");
        if (token == "center")
            return std::string("50%");
        return token;
    };
    horizontal = keyword(horizontal, "left", "right");
    vertical = keyword(vertical, "top", "bottom");
    auto offset = [this](const std::string& token, double length, double tileLength) {
        QNTValue value = QNTConvert::convertValue(token, unitContext());
        if (value.unit == QNTValue::Percent)
            return (length - tileLength) * value.value / 100;
        return value.unit == QNTValue::Point ? static_cast<double>(value.value) : 0.0;
    };
    return { origin.x + offset(horizontal, area.width, tile.width),
        origin.y + offset(vertical, area.height, tile.height) };
}

// Reached from drawing while m_image is empty. If nothing can be rendered, m_image stays empty,
// just the colour is painted, and the next drawing tries again.
void QNTBackgroundLayer::setLinearGradient(const std::vector<std::string>& arguments, const ui::Size& size)
{
    if (auto image = QNTGradient::renderLinear(arguments, size, contentsScale(), unitContext()))
        m_image = image;
}

void QNTBackgroundLayer::setRadialGradient(const std::vector<std::string>& arguments, const ui::Size& size)
{
    if (auto image = QNTGradient::renderRadial(arguments, size, contentsScale(), unitContext()))
        m_image = image;
}

void QNTBackgroundLayer::setConicGradient(const std::vector<std::string>&, const ui::Size&)
{
    // Conic gradients are not drawn: the background shows only its colour.
}

void QNTBackgroundLayer::userInterfaceStyleDidChange()
{
    // Dynamic colours resolve at drawing; the flattened bitmap is drawn again for the new look.
    if (m_isSystemBackgroundColor && m_backgroundColor)
        setNeedsDisplay();
}
