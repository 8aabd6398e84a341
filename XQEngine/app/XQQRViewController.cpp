#include "XQEngine/app/XQQRViewController.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/ui/Window.h"

XQQRViewController::XQQRViewController(std::shared_ptr<XQQRCodeReader> reader)
    : m_reader(reader ? std::move(reader) : std::make_shared<XQQRCodeReader>())
{
}

XQQRViewController::~XQQRViewController()
{
    m_reader->onCode = nullptr;
    m_reader->stopRunning();
}

void XQQRViewController::wire()
{
    if (m_wired)
        return;
    m_wired = true;
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    m_reader->onCode = [weak](const std::optional<std::string>& text) {
        if (auto self = weak.lock())
            self->didScanCode(text);
    };
}

void XQQRViewController::viewDidLoad()
{
    wire();
}

void XQQRViewController::viewWillAppear(bool)
{
    startScan();
}

void XQQRViewController::viewDidDisappear(bool)
{
    stopScan();
}

void XQQRViewController::startScan()
{
    wire();
    if (!m_reader->isRunning())
        m_reader->startRunning();
}

void XQQRViewController::stopScan()
{
    if (m_reader->isRunning())
        m_reader->stopRunning();
}

void XQQRViewController::didScanCode(const std::optional<std::string>& text)
{
    stopScan();
    // A JSON object only (a bare number, as an EAN-13 code holds, is no connection code).
    std::optional<base::Value> code = text ? parseJSONContainer(*text) : std::nullopt;
    const base::Value* port = code && code->is_object() ? objectForKey(*code, "port") : nullptr;
    std::vector<std::string> ips;
    if (port && (port->is_string() || port->is_number())) {
        for (const auto& ip : arrayValueForKey(*code, "ips", base::Value::array())) {
            if (ip.is_string())
                ips.push_back(ip.get<std::string>());
        }
    }
    if (ips.empty()) {
        restartAfterAlert(engineLocalizedString("解析失败"));
        return;
    }
    showProgressView();
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    XQIDESyncManager::sharedManager()->connectWithIps(
        std::move(ips), base::Value(stringValueOf(*port, "")), [weak](bool success) {
            auto self = weak.lock();
            if (!self)
                return;
            self->hideProgressView();
            if (success)
                self->onCancleBtn();
            else
                self->restartAfterAlert(engineLocalizedString("连接失败"));
        });
}

void XQQRViewController::restartAfterAlert(const std::string& message)
{
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    XQAppDelegateServices::showAlert()(
        std::string(), message, { engineLocalizedString("好") }, [weak](size_t) {
            if (auto self = weak.lock())
                self->startScan();
        });
}

void XQQRViewController::showProgressView()
{
    m_progressShowing = true;
    if (!m_progress) {
        m_progress = XQProgress::initWithView(*view());
        m_progress->setAnimationType(0);
        m_progress->setTitle(engineLocalizedString("连接中..."));
    }
    if (!m_progress->superview())
        view()->addSubview(m_progress);
    m_progress->show();
}

void XQQRViewController::hideProgressView()
{
    m_progressShowing = false;
    if (m_progress)
        m_progress->hide();
}

void XQQRViewController::onCancleBtn()
{
    stopScan();
    dismissViewController(true);
}

void XQQRViewController::presentFromIDEAlert()
{
    auto delegate = XQAppDelegate::appDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    auto scanner = std::make_shared<XQQRViewController>();
    scanner->setOnlyFromCamera(true);
    scanner->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    root->presentViewController(scanner, true);
}

base::HookPoint<void()>& XQIDESyncManager::presentScanner()
{
    static base::HookPoint<void()> hook(
        "XQIDESyncManager.presentScanner", [] { XQQRViewController::presentFromIDEAlert(); });
    return hook;
}
