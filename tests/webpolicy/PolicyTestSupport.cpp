/*
 * Builds small widgets on disk, opens pages on them and runs scripts, so that tests can see how
 * preferences and attributes change page behaviour. Scripts can be awaited, or started and left
 * pending while the test looks for an alert through shownAlert. A self-signed certificate for the
 * loopback address is made on demand for TLS tests.
 */
#include "tests/webpolicy/PolicyTestSupport.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/foundation/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>

namespace policytest {

TestWidget::TestWidget(
    const std::map<std::string, std::string>& preferences, const std::map<std::string, std::string>& files)
{
    folder = directory.file("widget");
    std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<widget id=\"A6000000000077\" version=\"1.0.0\">\n"
                         "    <name>Policy</name>\n    <content src=\"index.html\"/>\n"
                         "    <access origin=\"*\"/>\n";
    // The map is sorted, so preferences appear in name order rather than in the order the caller
    // listed them.
    for (const auto& [name, value] : preferences)
        config += "    <preference name=\"" + name + "\" value=\"" + value + "\"/>\n";
    config += "</widget>\n";
    base::FileUtils::createDirectory(folder);
    base::FileUtils::writeAtomically(folder + "/config.xml", std::string_view(config));
    for (const auto& [relative, content] : files) {
        // A nested name such as "js/app.js" needs its folder first. Existing folders are no error,
        // so several files may share one.
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        base::FileUtils::writeAtomically(path(relative), std::string_view(content));
    }
    // Opened last, when the configuration and all files are in place.
    widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
}

std::shared_ptr<KIVWebView> makePage(const std::shared_ptr<XQWidget>& widget, const base::Value& attributes,
    unsigned viewType, const std::shared_ptr<ui::View>& parent)
{
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    // Only view type 0 starts with a 375 by 667 frame; other types start with an empty one.
    ui::Rect frame = viewType == 0 ? ui::Rect(0, 0, 375, 667) : ui::Rect();
    auto page = KIVWebView::initWithFrame(frame, attributes, context, std::nullopt);
    page->setViewType(viewType);
    if (parent)
        parent->addSubview(page);
    // Runs after the type and parent are set, so the attributes are applied to a page already in
    // its place.
    page->setupAttribute(attributes, std::nullopt);
    return page;
}

bool loadPage(XQWebView& page, double seconds)
{
    std::optional<bool> outcome;
    page.startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
    waitFor([&] { return outcome.has_value(); }, seconds);
    return outcome.value_or(false);
}

// Returns at once, and result stays empty until the script answers. The callback holds its own
// reference, so the slot survives even if the caller has stopped waiting. A failure is stored as
// text, for example "error: " followed by the message.
void evaluateLater(
    XQWebView& page, const std::string& script, std::shared_ptr<std::optional<base::Value>> result)
{
    page.evaluateJavaScript(
        script, [result](const base::Value& value, const std::optional<web::WebError>& error) {
            *result = error ? base::Value("error: " + error->message) : value;
        });
}

base::Value evaluate(XQWebView& page, const std::string& script)
{
    auto result = std::make_shared<std::optional<base::Value>>();
    evaluateLater(page, script, result);
    waitFor([&] { return result->has_value(); });
    // Still empty here means the wait ran out, which gives a default Value rather than an error
    // string.
    return result->value_or(base::Value());
}

// Returns null when there is no key window or root controller, and also when the topmost presented
// controller is something other than an alert.
std::shared_ptr<ui::AlertController> shownAlert()
{
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    return std::dynamic_pointer_cast<ui::AlertController>(root->topPresentedViewController());
}

std::string selfSignedCertificatePEM()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Version numbers are zero-based, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    // Starting a minute in the past tolerates small clock differences; the certificate then lasts
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, as a self-signed certificate requires.
    X509_set_issuer_name(certificate, name);
    // Clients match an IP host against this extension, so the common name alone would not be
    // enough.
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate, altName, -1);
    X509_EXTENSION_free(altName);
    // Signing comes last because the signature covers the fields and extension set above.
    X509_sign(certificate, key, EVP_sha256());

    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    // The key follows the certificate in the same text, unencrypted since no cipher is given.
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    // Copied before BIO_free, because data points into the BIO's own buffer.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace policytest
