#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class XQProgress;

// What reads codes for the scanner: started and stopped with the scanning, it hands the text of
// each machine-readable code it sees (none for a code without text) to `onCode`. The device
// offers no decoding camera yet, so the default reader sees nothing; tests give their own.
class XQQRCodeReader {
public:
    virtual ~XQQRCodeReader() = default;
    virtual void startRunning() { m_running = true; }
    virtual void stopRunning() { m_running = false; }
    bool isRunning() const { return m_running; }
    std::function<void(const std::optional<std::string>& text)> onCode;

private:
    bool m_running = false;
};

// The scanner of the IDE's connection code: a JSON object {"ips": [addresses], "port": port}
// shown by the IDE as a QR code. A readable code connects the IDE link to each address in turn
// under a connecting overlay and closes the scanner once the link is up; anything else is
// answered with an alert, after which scanning goes on. Main thread.
class XQQRViewController : public ui::ViewController {
public:
    explicit XQQRViewController(std::shared_ptr<XQQRCodeReader> reader = nullptr);
    ~XQQRViewController() override;

    bool onlyFromCamera() const { return m_onlyFromCamera; }
    void setOnlyFromCamera(bool only) { m_onlyFromCamera = only; }
    const std::shared_ptr<XQQRCodeReader>& reader() const { return m_reader; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void startScan();
    void stopScan();
    bool isScanning() const { return m_reader->isRunning(); }
    // A code was seen, with its text (none: a code without text).
    void didScanCode(const std::optional<std::string>& text);
    void showProgressView();
    void hideProgressView();
    bool isProgressShowing() const { return m_progressShowing; }
    // Dismisses the scanner with animation.
    void onCancleBtn();
    void onAlbumBtn() { }

    // The IDE alert's way of opening it: full screen over the application's root controller.
    static void presentFromIDEAlert();

private:
    void wire();
    std::weak_ptr<XQQRViewController> weakSelf() { return sharedAs<XQQRViewController>(); }
    void restartAfterAlert(const std::string& message);

    std::shared_ptr<XQQRCodeReader> m_reader;
    bool m_onlyFromCamera = false;
    bool m_wired = false;
    bool m_progressShowing = false;
    std::shared_ptr<XQProgress> m_progress;
};
