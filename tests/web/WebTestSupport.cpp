/*
 * Lets web view tests load pages from memory and look at what the view reported. serve() puts a
 * body in a process-wide map, from which the scheme's handler answers requests. RecordingDelegate
 * keeps navigation actions, responses and dialogs and passes an answer to their completions, and
 * TestPage ties a view to such a delegate and collects its script messages. The last function
 * makes a certificate and key for a TLS server on the loopback address.
 */
#include "tests/web/WebTestSupport.h"

#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebContext.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace webtest {

namespace {

    struct ServedFile {
        std::string body;
        std::string mimeType;
    };

    std::map<std::string, ServedFile>& servedFiles()
    {
        static std::map<std::string, ServedFile> files;
        return files;
    }

} // namespace

void TestScheme::install()
{
    // The static's initializer runs once per process, so further calls, from serve() or another
    // TestPage, register nothing again.
    static bool installed = [] {
        return web::WebContext::shared().registerScheme(
            name, [](const std::shared_ptr<web::URLSchemeTask>& task) {
                // Noted before the lookup, so that requests for absent files are listed too.
                requestedPaths().push_back(task->path());
                auto it = servedFiles().find(task->path());
                if (it == servedFiles().end()) {
                    task->fail(web::URLError::FileDoesNotExist, "file does not exist");
                    return;
                }
                const ServedFile& file = it->second;
                task->respond(std::vector<uint8_t>(file.body.begin(), file.body.end()), file.mimeType);
            });
    }();
    (void)installed;
}

void TestScheme::serve(const std::string& path, const std::string& body, const std::string& mimeType)
{
    install();
    // The handler looks files up at request time, so serving a path again replaces what later
    // requests get.
    servedFiles()[path] = { body, mimeType };
}

std::vector<std::string>& TestScheme::requestedPaths()
{
    // Shared by the whole process: paths from earlier tests stay in the list until something
    // clears it through this reference.
    static std::vector<std::string> paths;
    return paths;
}

void RecordingDelegate::decidePolicyForNavigationAction(
    web::WebView&, const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    actions.push_back(action);
    decide(actionPolicy ? actionPolicy(action) : web::NavigationPolicy::Allow);
}

void RecordingDelegate::decidePolicyForNavigationResponse(
    web::WebView&, const web::NavigationResponse& response, web::PolicyDecisionHandler decide)
{
    responses.push_back(response);
    decide(web::NavigationPolicy::Allow);
}

void RecordingDelegate::runJavaScriptAlert(
    web::WebView&, const web::ScriptDialog& dialog, web::AlertCompletion done)
{
    dialogs.push_back(dialog);
    done();
}

void RecordingDelegate::runJavaScriptConfirm(
    web::WebView&, const web::ScriptDialog& dialog, web::ConfirmCompletion done)
{
    dialogs.push_back(dialog);
    done(confirmAnswer);
}

void RecordingDelegate::runJavaScriptPrompt(
    web::WebView&, const web::ScriptDialog& dialog, web::PromptCompletion done)
{
    dialogs.push_back(dialog);
    // A handler takes over the completion and with it the duty to answer; without one the prompt
    // ends with no text.
    if (promptHandler)
        promptHandler(dialog, std::move(done));
    else
        done(std::nullopt);
}

TestPage::TestPage(ui::Rect frame)
    : view(web::WebView::create(frame))
    , delegate(std::make_shared<RecordingDelegate>())
{
    TestScheme::install();
    view->setNavigationDelegate(delegate);
    view->setUIDelegate(delegate);
    // The handler writes into this object, which therefore must stay at its address while the view
    // can deliver messages.
    view->addScriptMessageHandler(
        "kiv", [this](const web::ScriptMessage& message) { messages.push_back(message.body); });
}

TestPage::~TestPage()
{
    view->close();
}

// Counts tell this load from earlier ones, so callers take them before they start it. With
// finished at 2 before, the wait ends at 3 or at a new failure, and a failure alone gives false.
bool TestPage::waitForLoadEnd(int finishedBefore, size_t failuresBefore)
{
    waitFor(
        [&] { return delegate->finished > finishedBefore || delegate->failures.size() > failuresBefore; });
    return delegate->finished > finishedBefore;
}

bool TestPage::load(const std::string& url)
{
    int finishedBefore = delegate->finished;
    size_t failuresBefore = delegate->failures.size();
    view->loadURL(url);
    return waitForLoadEnd(finishedBefore, failuresBefore);
}

bool TestPage::loadHTML(const std::string& html, const std::string& baseURL)
{
    int finishedBefore = delegate->finished;
    size_t failuresBefore = delegate->failures.size();
    view->loadHTMLString(html, baseURL);
    return waitForLoadEnd(finishedBefore, failuresBefore);
}

bool TestPage::waitForMessages(size_t count)
{
    return waitFor([&] { return messages.size() >= count; });
}

TestPage::Result TestPage::evaluate(const std::string& script)
{
    bool done = false;
    Result result;
    view->evaluateJavaScript(
        script, [&](const base::Value& value, const std::optional<web::WebError>& error) {
            result.value = value;
            result.error = error;
            done = true;
        });
    waitFor([&] { return done; });
    return result;
}


std::string selfSignedCertificatePEM()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // X.509 counts versions from zero: 2 means v3, which the extension below requires.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // Clients match an IP address against the alternative names, so the CN alone would not do.
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(certificate, altName, -1);
    X509_EXTENSION_free(altName);
    // Signed after the fields are set, since the signature covers them; signing with the
    // certificate's own key makes it self-signed.
    X509_sign(certificate, key, EVP_sha256());

    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    // No cipher is given, so the key is written unencrypted, after the certificate in the same
    // text.
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    // data points into the BIO's own memory, so the string copies it before BIO_free.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}


} // namespace webtest
