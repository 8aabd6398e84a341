/*
 * Runs a paged book reader on behalf of a page: it opens a book, restyles or replaces it, reports
 * page turns, remembers the position and sets the screen brightness. Books are read on a
 * background queue, and the view controller is built only when the first text arrives. That
 * controller calls back through the page delegate methods, which become events on the callback of
 * `open`. Reads are numbered by m_loads, and m_loadsDone is the highest that has come back;
 * waiting setValue calls are matched to their pages by these numbers. Closing saves the position,
 * answers whatever still waits and drops the open callback.
 */
#include "modules/data/reader/XQBookReader.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "modules/data/reader/XQBookText.h"
#include "modules/data/reader/XQCoustomViewController.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

const char* const defaultBackground = "#FFFFF0";
const char* const defaultTextColor = "#424242";
constexpr float defaultFontSize = 14;

// -1 stands for a call without a callback; the answering code tests for it.
int64_t callbackId(const base::Value& param)
{
    return integerValueForKey(param, "cbId", -1);
}

// A text parameter that counts only when it is a text of one character or more.
std::optional<std::string> nonEmptyText(const base::Value& param, const char* key)
{
    const base::Value* value = objectForKey(param, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

// One factory for the whole process, empty until setMeasurerFactoryForTesting fills it. bookOpened
// hands it to each controller it creates, so a change does not reach a reader already open.
XQPageViewController::MeasurerFactory& measurerFactory()
{
    static XQPageViewController::MeasurerFactory factory;
    return factory;
}

base::Value status(bool ok)
{
    return base::Value { { "status", ok } };
}

const char* const bookTooLarge = "文件过大";
const char* const bookUnreadable = "文件读取失败";
const char* const readerClosed = "阅读器已关闭";

// Where books are read and decoded: one at a time, so that the books of one page arrive in the
// order it asked for them; the thread is made once.
base::BackgroundQueue& bookFileQueue()
{
    // The pointer is never deleted, so the queue is not torn down with the static objects at exit.
    static auto* queue
        = new std::shared_ptr<base::BackgroundQueue>(base::BackgroundQueue::create("book files"));
    return **queue;
}

// `text` is null when the read failed, and `tooLarge` then tells one cause from the others. The
// text is shared and constant, so it passes from the reading thread to the controller without
// being copied.
struct BookFileRead {
    std::shared_ptr<const std::string> text;
    bool tooLarge = false;
};

BookFileRead readBookFile(const std::string& path)
{
    BookFileRead read;
    if (auto text = XQBookText::readFile(path, &read.tooLarge))
        read.text = std::make_shared<const std::string>(std::move(*text));
    return read;
}

} // namespace

// What `open` was asked for, kept by value until the book has been read. `load` is the number of
// that read, which bookOpened compares with m_opening.
struct XQBookReader::OpenRequest {
    uint64_t load = 0;
    ui::Rect frame;
    std::string bg;
    bool scroll = false;
    float fontSize = defaultFontSize;
    ui::Color fontColor;
    std::string progressKey;
    float progress = 0;
};

XQ_REGISTER_CLASS(XQBookReader, XQModule)
{
    cls.instanceMethod("open:", &XQBookReader::open);
    cls.instanceMethod("setValue:", &XQBookReader::setValue);
    cls.instanceMethod("close:", &XQBookReader::close);
    cls.instanceMethod("show:", &XQBookReader::show);
    cls.instanceMethod("hide:", &XQBookReader::hide);
    cls.instanceMethod("getProgress:", &XQBookReader::getProgress);
    cls.instanceMethod("setBrightness:", &XQBookReader::setBrightness);
    cls.instanceMethod("getBrightness:", &XQBookReader::getBrightness);
    cls.instanceMethod("brightness:", &XQBookReader::brightness);
}

// Only detaches the reader: unlike closeReader, it saves no position and answers no waiting call.
// The delayed reset of m_longPress is registered under `this` and is cancelled here too.
XQBookReader::~XQBookReader()
{
    if (m_pgViewCon) {
        m_pgViewCon->cancelPagination();
        m_pgViewCon->setPageDelegate({});
        if (auto view = m_pgViewCon->viewIfLoaded())
            view->removeFromSuperview();
    }
    base::RunLoop::main().cancelDelayedCalls(this);
}

// A full close, with the position saved, and then the cancelling of the delayed long-press reset,
// which closeReader leaves running.
void XQBookReader::dispose()
{
    closeReader();
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQBookReader::setMeasurerFactoryForTesting(XQPageViewController::MeasurerFactory factory)
{
    measurerFactory() = std::move(factory);
}

// The key comes from the path text as the caller wrote it, before readableBook resolves it, so two
// spellings of one file have separate saved positions. The upper-casing is part of the stored key:
// changing it would lose the positions already saved.
std::string XQBookReader::progressKeyForFilePath(const std::string& filePath)
{
    std::string key = XQSecurityUtils::md5Value(filePath);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    return key;
}

std::optional<std::string> XQBookReader::readableBook(const std::string& filePath) const
{
    // Nothing for a path the page may not read, or an address that names no file.
    return pathForReading(filePath);
}

// The last argument is false here and true for the single answers elsewhere, because the open
// callback goes on receiving events until closeReader deletes it.
void XQBookReader::sendEvent(base::Value event)
{
    sendResultEventWithCallbackId(m_cbOpenId, std::move(event), std::nullopt, false);
}

// Open -------------------------------------------------------------------------------------------------

void XQBookReader::open(const base::Value& param)
{
    // A second open is ignored while a reader exists or its book is still being read. The test
    // comes before m_cbOpenId is set, so the first reader keeps its callback.
    if (m_pgViewCon || m_opening)
        return;
    m_cbOpenId = callbackId(param);
    ui::Rect screen = ui::Screen::main().bounds();
    double x = numberValueForKey(param, "x", base::NumberKind::Coordinate, 0);
    double y = numberValueForKey(param, "y", base::NumberKind::Coordinate, 0);
    double w = numberValueForKey(param, "w", base::NumberKind::Length, screen.size.width);
    double h = numberValueForKey(param, "h", base::NumberKind::Length, screen.size.height);
    std::string bg = nonEmptyText(param, "bg").value_or(defaultBackground);
    bool scroll = nonEmptyText(param, "animType").value_or("curl") == "scroll";
    base::Value textStyle = dictValueForKey(param, "textStyle", base::Value::object());
    float fontSize
        = static_cast<float>(numberValueForKey(textStyle, "size", base::NumberKind::Length, defaultFontSize));
    std::string colorText = nonEmptyText(textStyle, "color").value_or(defaultTextColor);
    // The fallback is the same colour as defaultTextColor, for a text that does not parse as a
    // colour.
    ui::Color fontColor = XQAppUtils::colorFromNSString(colorText).value_or(
        ui::Color(0x42 / 255.0, 0x42 / 255.0, 0x42 / 255.0));
    const base::Value* fixedOn = objectForKey(param, "fixedOn");
    // Kept in members because successShow needs both later, when the view is attached.
    m_viewName = fixedOn ? *fixedOn : base::Value();
    m_fixed = boolValueForKey(param, "fixed", true);

    auto filePath = nonEmptyText(param, "filePath");
    if (!filePath)
        return;
    OpenRequest request;
    request.frame = ui::Rect(x, y, w, h);
    request.bg = bg;
    request.scroll = scroll;
    request.fontSize = fontSize;
    request.fontColor = fontColor;
    request.progressKey = progressKeyForFilePath(*filePath);
    // The presence of the key decides, not its value: an explicit 0 starts at the beginning even
    // when a position is saved.
    if (objectForKey(param, "progress")) {
        request.progress
            = static_cast<float>(numberValueForKey(param, "progress", base::NumberKind::Quantity, 0));
    } else {
        base::Value saved = base::UserDefaults::standard().objectForKey(request.progressKey);
        if (saved.is_number())
            request.progress
                = static_cast<float>(base::boundedNumber(saved, base::NumberKind::Quantity).value_or(0));
    }
    auto path = readableBook(*filePath);
    if (!path)
        return;
    // Counting up before use makes the first load 1, which leaves 0 free to mean that no book is
    // being opened.
    request.load = ++m_loads;
    m_opening = request.load;
    // A weak pointer, so that a read under way does not keep the module alive; if the module is
    // gone, the result is dropped.
    std::weak_ptr<XQBookReader> weak = std::dynamic_pointer_cast<XQBookReader>(shared_from_this());
    bookFileQueue().async([path = *path] { return readBookFile(path); },
        [weak, request](BookFileRead read) {
            if (auto self = weak.lock())
                self->bookOpened(request, std::move(read.text), read.tooLarge);
        });
}

void XQBookReader::bookOpened(
    const OpenRequest& request, std::shared_ptr<const std::string> text, bool tooLarge)
{
    // Noted before the test below, so a dropped read counts as arrived too. If load 1 is closed
    // and load 2 opened before it returns, m_opening is 2 and the text of load 1 is discarded.
    m_loadsDone = std::max(m_loadsDone, request.load);
    // Closed (or disposed) while the book was being read.
    if (m_opening != request.load)
        return;
    // Cleared before the text is looked at, so that a failed read does not block the next open.
    m_opening = 0;
    if (!text) {
        if (tooLarge)
            sendResultEventWithCallbackId(
                m_cbOpenId, status(false), base::Value { { "msg", bookTooLarge } }, true);
        return;
    }
    m_progressKey = request.progressKey;

    // The controller is prepared here but not yet attached to a parent; successShow does that.
    m_pgViewCon = XQPageViewController::create(
        request.scroll ? XQPageTransitionStyle::Scroll : XQPageTransitionStyle::PageCurl);
    m_pgViewCon->setMeasurerFactory(measurerFactory());
    m_pgViewCon->setFontSize(request.fontSize);
    m_pgViewCon->setFontColor(request.fontColor);
    m_pgViewCon->setContent(std::move(text));
    m_pgViewCon->setProgress(request.progress);
    m_pgViewCon->setPageDelegate(std::dynamic_pointer_cast<XQBookReader>(shared_from_this()));
    m_pgViewCon->setViewSize(request.frame.size);
    m_pgViewCon->view()->setFrame(request.frame);
    m_pgViewCon->view()->setBackgroundColor(ui::Color::white());
    // The only call that adds long-press recognizers. setValue passes false, otherwise each change
    // of background would add another to every page.
    styleBackground(request.bg, true);
    m_longPress = false;
}

void XQBookReader::styleBackground(const std::string& bg, bool addLongPress)
{
    if (!m_pgViewCon)
        return;
    // A text that is not a valid colour is taken as an image path. When that path may not be read,
    // the pages are given a null image.
    bool isColor = XQAppUtils::isValidColor(bg);
    std::optional<ui::Color> color = isColor ? XQAppUtils::colorFromNSString(bg) : std::nullopt;
    std::shared_ptr<ui::Image> image;
    if (!isColor) {
        if (auto path = pathForReading(bg))
            image = ui::Image::fromFile(*path);
    }
    // The recognizers belong to page views that this module holds through the controller, so a
    // strong pointer in them would be a cycle.
    std::weak_ptr<XQBookReader> weak = std::dynamic_pointer_cast<XQBookReader>(shared_from_this());
    for (const auto& page : m_pgViewCon->pageCtr()) {
        if (isColor)
            page->view()->setBackgroundColor(color);
        else
            page->bgImgView()->setImage(image);
        if (addLongPress)
            page->view()->addGestureRecognizer(ui::LongPressGestureRecognizer::create([weak](auto&) {
                if (auto self = weak.lock())
                    self->longPressed();
            }));
    }
}

// Sends at most one event a second: the flag set after the first press makes later ones return
// early until the delayed call clears it. Passing `this` as the owner lets dispose and the
// destructor cancel that call.
void XQBookReader::longPressed()
{
    if (m_longPress)
        return;
    sendEvent({ { "eventType", "longPress" } });
    m_longPress = true;
    std::weak_ptr<XQBookReader> weak = std::dynamic_pointer_cast<XQBookReader>(shared_from_this());
    base::RunLoop::main().performAfter(
        1.0,
        [weak] {
            if (auto self = weak.lock())
                self->m_longPress = false;
        },
        this);
}

// Page events --------------------------------------------------------------------------------------------

void XQBookReader::successShow()
{
    if (!m_pgViewCon)
        return;
    // With a parent view controller the order is that of view controller containment: add the
    // child, add its view, then tell the child it has moved. Otherwise only the view is added.
    if (auto parent = std::dynamic_pointer_cast<ui::ViewController>(viewController())) {
        parent->addChildViewController(m_pgViewCon);
        addSubview(m_pgViewCon->view(), m_viewName, m_fixed);
        m_pgViewCon->didMoveToParentViewController(parent.get());
    } else {
        addSubview(m_pgViewCon->view(), m_viewName, m_fixed);
    }
    sendEvent({ { "eventType", "show" }, { "progress", m_pgViewCon->progressOfCurrentPage() } });
}

void XQBookReader::loadDataCompletely()
{
    // The calls whose pages these are; those still waiting for their book wait on.
    std::vector<PendingSetValue> ready;
    // The finished calls are moved out before any is answered, so the list is already settled if
    // an answer leads to another setValue.
    std::erase_if(m_pendingSetValues, [&](const PendingSetValue& pending) {
        if (!pending.paginating)
            return false;
        ready.push_back(pending);
        return true;
    });
    for (const PendingSetValue& pending : ready)
        answerSetValue(pending.cbId, true);
}

// Without a `message` the error stays absent, which is how success is sent.
void XQBookReader::answerSetValue(int64_t cbId, bool ok, const char* message)
{
    if (cbId == -1)
        return;
    std::optional<base::Value> error;
    if (message)
        error = base::Value { { "msg", message } };
    sendResultEventWithCallbackId(cbId, status(ok), error, true);
}

void XQBookReader::answerPendingSetValues(bool ok, const char* message)
{
    // Moved to a local first, so the member list is empty while the answers go out.
    auto pending = std::move(m_pendingSetValues);
    m_pendingSetValues.clear();
    for (const PendingSetValue& call : pending)
        answerSetValue(call.cbId, ok, message);
}

// Needs an open reader, which both callers check. With m_loadsDone at 2, the calls for loads 1 and
// 2 are marked while one for load 3 keeps waiting. Load 0, a call without a book, always
// qualifies.
void XQBookReader::refreshReader()
{
    m_pgViewCon->refresh();
    // Every call whose book has arrived is answered by this pagination's pages.
    for (PendingSetValue& pending : m_pendingSetValues)
        if (pending.load <= m_loadsDone)
            pending.paginating = true;
}

void XQBookReader::pageDown()
{
    turnCompleted("page_down");
}

void XQBookReader::pageUp()
{
    turnCompleted("page_up");
}

// Stores the position of the page now showing back into the controller, so that getProgress agrees
// with the event sent here.
void XQBookReader::turnCompleted(const char* eventType)
{
    if (!m_pgViewCon)
        return;
    float progress = m_pgViewCon->progressOfCurrentPage();
    m_pgViewCon->setProgress(progress);
    sendEvent({ { "eventType", eventType }, { "progress", progress } });
}

void XQBookReader::pageLast()
{
    // Positions run from 0 to 100. The end is stored as exactly 100, whatever
    // progressOfCurrentPage gives for the last page.
    if (m_pgViewCon)
        m_pgViewCon->setProgress(100);
    sendEvent({ { "eventType", "page_end" } });
}

void XQBookReader::pageFirst()
{
    if (m_pgViewCon)
        m_pgViewCon->setProgress(0);
    sendEvent({ { "eventType", "page_begin" } });
}

void XQBookReader::centerViewClicked()
{
    if (m_pgViewCon)
        sendEvent({ { "eventType", "click" }, { "progress", m_pgViewCon->progressOfCurrentPage() } });
}

// Set value -------------------------------------------------------------------------------------------------

void XQBookReader::setValue(const base::Value& param)
{
    // Background, colour and position take effect at once. A new size or a new book needs fresh
    // pages, so those calls are answered later, from loadDataCompletely.
    int64_t cbId = callbackId(param);
    if (auto bg = nonEmptyText(param, "bg"))
        styleBackground(*bg, false);

    const base::Value* textStyle = objectForKey(param, "textStyle");
    bool hasTextStyle = textStyle && textStyle->is_object() && !textStyle->empty();
    if (hasTextStyle && m_pgViewCon) {
        if (auto colorText = nonEmptyText(*textStyle, "color")) {
            // A colour that does not parse leaves the text as it is. Otherwise the current page is
            // filled again to show the colour, without a new pagination.
            if (auto color = XQAppUtils::colorFromNSString(*colorText)) {
                m_pgViewCon->setFontColor(*color);
                if (auto page = m_pgViewCon->currentCon())
                    m_pgViewCon->fillPage(*page, m_pgViewCon->currentPageIndex());
            }
        }
    }

    if (objectForKey(param, "progress") && m_pgViewCon) {
        auto progress
            = static_cast<float>(numberValueForKey(param, "progress", base::NumberKind::Quantity, 0));
        if (m_pgViewCon->pageCount() == 0) {
            // No pages yet: the position waits for the pagination under way.
            m_pgViewCon->setProgress(progress);
        } else {
            m_pgViewCon->setCurrentPageIndex(m_pgViewCon->pageIndexForProgress(progress));
            if (auto page = m_pgViewCon->currentCon())
                m_pgViewCon->fillPage(*page, m_pgViewCon->currentPageIndex());
            // The stored position becomes that of the page reached, not the number asked for.
            m_pgViewCon->setProgress(m_pgViewCon->progressOfCurrentPage());
        }
    }

    // A size that is not a finite number leaves the font as it is.
    std::optional<double> size
        = hasTextStyle ? numberValueForKey(*textStyle, "size", base::NumberKind::Length) : std::nullopt;
    auto filePath = nonEmptyText(param, "filePath");
    if (!m_pgViewCon) {
        // No reader: nothing to paginate, only the key of the book asked about changes.
        if (filePath)
            m_progressKey = progressKeyForFilePath(*filePath);
        answerSetValue(cbId, true);
        return;
    }
    // 0 means that this call started no read; real loads begin at 1.
    uint64_t load = 0;
    bool unreadable = false;
    if (filePath) {
        if (auto path = readableBook(*filePath)) {
            load = ++m_loads;
            std::weak_ptr<XQBookReader> weak = std::dynamic_pointer_cast<XQBookReader>(shared_from_this());
            // The queue is the one `open` uses, and it reads one book at a time, so of two books
            // requested in a row the later one arrives last and stays open.
            bookFileQueue().async([path = *path] { return readBookFile(path); },
                [weak, load, filePath = *filePath](BookFileRead read) {
                    if (auto self = weak.lock())
                        self->bookReadForSetValue(load, filePath, std::move(read.text));
                });
        } else {
            unreadable = true;
        }
    }
    bool sized = size.has_value();
    // The size applies to the open book at once, even when a new one is on its way; the pages are
    // then made again when that book arrives.
    if (sized) {
        m_pgViewCon->setFontSize(static_cast<float>(*size));
        refreshReader();
    }
    if (unreadable) {
        // The open book stays as it is, under its own key, so that closing saves its position
        // where it belongs.
        answerSetValue(cbId, false, bookUnreadable);
    } else if (load) {
        // Waits unmarked for its own book. An entry for load 3 is marked by refreshReader once
        // bookReadForSetValue has raised m_loadsDone to 3, and is answered when those pages are
        // ready. Pages of the old book do not answer it.
        m_pendingSetValues.push_back({ cbId, load, false });
    } else if (sized) {
        // Marked from the start, because refreshReader above ran before this entry was in the
        // list.
        m_pendingSetValues.push_back({ cbId, 0, true });
    } else {
        answerSetValue(cbId, true);
    }
}

void XQBookReader::bookReadForSetValue(
    uint64_t load, const std::string& filePath, std::shared_ptr<const std::string> text)
{
    // A failed read counts as arrived too, so this comes before the returns below.
    m_loadsDone = std::max(m_loadsDone, load);
    // Closed meanwhile: the calls waiting were answered then.
    if (!m_pgViewCon)
        return;
    if (!text) {
        // An unreadable new book leaves the open one as it is, under its own key.
        std::vector<PendingSetValue> failed;
        // Load numbers are not reused, so this takes out just the call that asked for this book;
        // the others go on waiting.
        std::erase_if(m_pendingSetValues, [&](const PendingSetValue& pending) {
            if (pending.load != load)
                return false;
            failed.push_back(pending);
            return true;
        });
        for (const PendingSetValue& pending : failed)
            answerSetValue(pending.cbId, false, bookUnreadable);
        return;
    }
    // The key changes together with the text. Closing before this point saves the position under
    // the old book's key.
    m_progressKey = progressKeyForFilePath(filePath);
    m_pgViewCon->setContent(std::move(text));
    refreshReader();
}

// Close, show, hide
// ---------------------------------------------------------------------------------------------

void XQBookReader::closeReader()
{
    // A book still being read is dropped when it arrives.
    m_opening = 0;
    // The position is read and saved before the teardown, since the controller is released at the
    // end. The delegate goes before the view is removed, so no page event comes back here
    // meanwhile.
    if (m_pgViewCon) {
        m_pgViewCon->cancelPagination();
        // Before the first pages are ready the reader still stands at its starting position.
        float progress
            = m_pgViewCon->pageCount() > 0 ? m_pgViewCon->progressOfCurrentPage() : m_pgViewCon->progress();
        if (!m_progressKey.empty())
            base::UserDefaults::standard().setDouble(progress, m_progressKey);
        m_pgViewCon->setPageDelegate({});
        if (auto view = m_pgViewCon->viewIfLoaded())
            view->removeFromSuperview();
        if (m_pgViewCon->parentViewController())
            m_pgViewCon->removeFromParentViewController();
        m_pgViewCon.reset();
    }
    // Without this, calls waiting for pages would never be answered, as the controller that makes
    // them is gone.
    answerPendingSetValues(false, readerClosed);
    // Resetting the id makes a second close harmless: dispose after close finds no reader, no
    // waiting calls and no callback to delete.
    if (m_cbOpenId != -1) {
        deleteCallback(m_cbOpenId);
        m_cbOpenId = -1;
    }
}

void XQBookReader::close(const base::Value& param)
{
    // Closing comes first, so the position is already stored when the caller hears back. The
    // answer is success even when no reader was open.
    closeReader();
    if (int64_t cbId = callbackId(param); cbId != -1)
        sendResultEventWithCallbackId(cbId, status(true), std::nullopt, true);
}

void XQBookReader::show(const base::Value& param)
{
    setShown(param, true);
}

void XQBookReader::hide(const base::Value& param)
{
    setShown(param, false);
}

// Only the view's visibility changes; the controller keeps its pages and position. Without a
// reader the call still answers success.
void XQBookReader::setShown(const base::Value& param, bool shown)
{
    if (m_pgViewCon)
        m_pgViewCon->view()->setHidden(!shown);
    if (int64_t cbId = callbackId(param); cbId != -1)
        sendResultEventWithCallbackId(cbId, status(true), std::nullopt, true);
}

// Progress
// ----------------------------------------------------------------------------------------------------------

void XQBookReader::getProgress(const base::Value& param)
{
    auto filePath = nonEmptyText(param, "filePath");
    if (!filePath)
        return;
    int64_t cbId = callbackId(param);
    // An open reader answers from its controller, because closeReader is what writes the saved
    // position.
    if (m_pgViewCon) {
        sendResultEventWithCallbackId(cbId,
            base::Value { { "status", true }, { "progress", m_pgViewCon->progress() } }, std::nullopt, true);
        return;
    }
    // The position of the book the page asks about.
    base::Value saved = base::UserDefaults::standard().objectForKey(progressKeyForFilePath(*filePath));
    // A stored value of another type is treated like no record at all.
    if (saved.is_number()) {
        sendResultEventWithCallbackId(cbId,
            base::Value { { "status", true },
                { "progress",
                    static_cast<float>(
                        base::boundedNumber(saved, base::NumberKind::Quantity).value_or(0)) } },
            std::nullopt, true);
        return;
    }
    sendResultEventWithCallbackId(cbId, status(false), base::Value { { "msg", "无记录" } }, true);
}

// Brightness
// ------------------------------------------------------------------------------------------------------------

void XQBookReader::applyBrightness(const base::Value& param, float* applied)
{
    // 80 applies when the key is missing, so setBrightness without a value sets 80, while
    // `brightness` without one only reads.
    float value = 80;
    if (objectForKey(param, "brightness")) {
        // A brightness that is not a number, or below 0, is the dimmest.
        auto read = numberValueForKey(param, "brightness", base::NumberKind::Quantity);
        // Values above 100 are cut to it: 250 gives 100, and 45 stays 45.
        value = read && *read >= 0 ? static_cast<float>(std::min(*read, 100.0)) : 1;
    }
    // The device counts from 0 to 1, so 80 is set as 0.8; getBrightness multiplies by 100 on the
    // way back.
    device::SimulatedDevice::shared().setBrightness(value / 100.0);
    if (applied)
        *applied = value;
}

void XQBookReader::setBrightness(const base::Value& param)
{
    applyBrightness(param, nullptr);
    sendResultEventWithCallbackId(callbackId(param), status(true), std::nullopt, true);
}

void XQBookReader::getBrightness(const base::Value& param)
{
    float value = static_cast<float>(device::SimulatedDevice::shared().brightness() * 100.0);
    sendResultEventWithCallbackId(
        callbackId(param), base::Value { { "status", true }, { "brightness", value } }, std::nullopt, true);
}

void XQBookReader::brightness(const base::Value& param)
{
    // One call for both uses: without the key it reads, with it it sets. The answer carries the
    // value applied, not the one asked for, so 250 is reported as 100.
    if (!objectForKey(param, "brightness")) {
        getBrightness(param);
        return;
    }
    float value = 0;
    applyBrightness(param, &value);
    sendResultEventWithCallbackId(
        callbackId(param), base::Value { { "status", true }, { "brightness", value } }, std::nullopt, true);
}
