#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "modules/data/reader/XQPageViewController.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The book reader module: shows a plain-text book file (UTF-8, else GB 18030) as a native paged
// reader laid over the page at a rectangle, reports its page events to the open call's callback,
// keeps each book's reading position in the user defaults from one launch to the next, and sets
// the screen's brightness. One reader at most per module instance (one page).
//
// A position is a percentage, page index / page count x 100; a saved position comes back as the
// page it was saved from (XQPageViewController::pageIndexForProgress), and a position outside 0
// to 100 is bounded into it. A book's key is the MD5 of its "filePath" text as the page gave it.
//
// All operations are of the older form (parameters with "cbId"), on the main thread. Book files are
// read and decoded on the book file queue (one at a time, in the order asked), never on the main
// thread; a book of more than base::limits::maxBookBytes bytes opens nothing and the open answers
// ret {"status": false}, err {"msg": "文件过大"}. Every set-value call is answered once: at once
// when it asks for no new pages, when the pages it asked for are ready, with ret {"status": false}
// and err {"msg": "文件读取失败"} when its book cannot be read, and with ret {"status": false} and
// err {"msg": "阅读器已关闭"} when the reader closes first.
class XQBookReader : public XQModule, public PageControllDelegate {
public:
    XQBookReader() = default;
    ~XQBookReader() override;
    void dispose() override;

    void open(const base::Value& param);
    void setValue(const base::Value& param);
    void close(const base::Value& param);
    void show(const base::Value& param);
    void hide(const base::Value& param);
    void getProgress(const base::Value& param);
    void setBrightness(const base::Value& param);
    void getBrightness(const base::Value& param);
    void brightness(const base::Value& param);

    // PageControllDelegate
    void loadDataCompletely() override;
    void successShow() override;
    void pageDown() override;
    void pageUp() override;
    void pageLast() override;
    void pageFirst() override;
    void centerViewClicked() override;

    // The reader while a book is open (tests look at its pages).
    const std::shared_ptr<XQPageViewController>& pgViewCon() const { return m_pgViewCon; }
    const std::string& progressKey() const { return m_progressKey; }
    // Whether an open call's book is still being read.
    bool isOpening() const { return m_opening != 0; }
    // The user-defaults key of a book: the MD5 of its "filePath" text, 32 upper-case digits.
    static std::string progressKeyForFilePath(const std::string& filePath);
    // Where readers opened from now on measure their pages (tests: heights known exactly); an
    // empty factory restores the toolkit's Pango text.
    static void setMeasurerFactoryForTesting(XQPageViewController::MeasurerFactory factory);

private:
    void sendEvent(base::Value event);
    void turnCompleted(const char* eventType);
    void setShown(const base::Value& param, bool shown);
    void closeReader();
    void styleBackground(const std::string& bg, bool addLongPress);
    void longPressed();
    // The book at the engine path, read as text; nothing for a path the page may not read or a file
    // that is neither UTF-8 nor GB 18030.
    std::optional<std::string> readableBook(const std::string& filePath) const;
    struct OpenRequest;
    struct PendingSetValue {
        int64_t cbId = -1;
        uint64_t load = 0; // the book read it waits for (0: none)
        bool paginating = false; // its pages are being made
    };
    void bookOpened(const OpenRequest& request, std::shared_ptr<const std::string> text, bool tooLarge);
    void bookReadForSetValue(
        uint64_t load, const std::string& filePath, std::shared_ptr<const std::string> text);
    void refreshReader();
    void answerSetValue(int64_t cbId, bool ok, const char* message = nullptr);
    void answerPendingSetValues(bool ok, const char* message);
    static void applyBrightness(const base::Value& param, float* applied);

    int64_t m_cbOpenId = -1;
    std::vector<PendingSetValue> m_pendingSetValues;
    uint64_t m_opening = 0; // the open whose book is being read (0: none)
    uint64_t m_loads = 0; // book reads started
    uint64_t m_loadsDone = 0; // the last of them whose book arrived
    std::shared_ptr<XQPageViewController> m_pgViewCon;
    base::Value m_viewName;
    bool m_fixed = true;
    bool m_longPress = false;
    std::string m_progressKey;
};
