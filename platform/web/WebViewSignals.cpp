/*
 * Turns the signals of a WebKitWebView into calls on a WebView and its delegates, and carries the
 * delegates' answers back to WebKit. The WebViewSignals constructor connects the SignalHandlers
 * callbacks with itself as their data, and the read functions copy WebKit's objects into plain
 * structs for the delegates. An object that waits for an answer is held by the callback given to
 * the delegate, so the answer may come after the signal, and a dropped callback still yields a
 * default. The load callbacks share state kept on the view: the address a load started with,
 * whether it committed and whether it failed. Script messages use one channel per name, and
 * disconnectAll() takes these down before the other handlers.
 */
#include "platform/web/WebViewSignals.h"

#include "platform/base/GRef.h"
#include "platform/web/WebView.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace web {

namespace {

    // A null request gives an empty URLRequest, so readAction() can pass on whatever WebKit
    // returns.
    URLRequest readRequest(WebKitURIRequest* request)
    {
        URLRequest result;
        if (!request)
            return result;
        result.url = textOf(webkit_uri_request_get_uri(request));
        const char* method = webkit_uri_request_get_http_method(request);
        // WebKit has no method for a request that is not HTTP; such a request counts as a GET.
        result.method = method ? method : "GET";
        result.headers = headersFromSoup(webkit_uri_request_get_http_headers(request));
        return result;
    }

    NavigationType navigationType(WebKitNavigationType type)
    {
        switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::FormResubmitted;
        // Covers WebKit's own "other" type and any value not listed above.
        default:
            return NavigationType::Other;
        }
    }

    // WebKitGTK gives no target frame for an in-page navigation. A target named after a frame (not
    // one of the keywords that mean this, the parent or the top frame) is a sub-frame's navigation;
    // everything else counts as the main frame's.
    TargetFrame inPageTarget(const std::string& frameName)
    {
        // The match is exact: "_self" or no name gives MainFrame, "sidebar" gives SubFrame.
        if (frameName.empty() || frameName == "_top" || frameName == "_self" || frameName == "_parent")
            return TargetFrame::MainFrame;
        return TargetFrame::SubFrame;
    }

    // `newWindow` comes from the signal and overrides the name. A link aimed at "sidebar" when no
    // such frame exists opens a window, which the name alone would not show.
    NavigationAction readAction(WebKitNavigationAction* action, bool newWindow, const std::string& pageURL)
    {
        NavigationAction result;
        result.request = readRequest(webkit_navigation_action_get_request(action));
        result.type = navigationType(webkit_navigation_action_get_navigation_type(action));
        result.targetFrameName = textOf(webkit_navigation_action_get_frame_name(action));
        result.targetFrame = newWindow ? TargetFrame::NewWindow : inPageTarget(result.targetFrameName);
        // A sub-frame's load leaves the page in place, so the page stays the main document. For
        // page A with a frame loading B this is A; when B loads in the main frame or a new window,
        // it is B.
        result.request.mainDocumentURL
            = result.targetFrame == TargetFrame::SubFrame ? pageURL : result.request.url;
        result.isUserGesture = webkit_navigation_action_is_user_gesture(action);
        result.isRedirect = webkit_navigation_action_is_redirect(action);
        result.mouseButton = webkit_navigation_action_get_mouse_button(action);
        result.modifiers = webkit_navigation_action_get_modifiers(action);
        return result;
    }

    // A null response gives an empty URLResponse.
    URLResponse readResponse(WebKitURIResponse* response)
    {
        URLResponse result;
        if (!response)
            return result;
        result.url = textOf(webkit_uri_response_get_uri(response));
        result.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
        result.mimeType = textOf(webkit_uri_response_get_mime_type(response));
        result.suggestedFilename = textOf(webkit_uri_response_get_suggested_filename(response));
        guint64 length = webkit_uri_response_get_content_length(response);
        // Zero stands for a length WebKit does not know and becomes -1, so a body declared as
        // empty reads as unknown too. A length of 2048 stays 2048.
        result.expectedContentLength = length ? static_cast<int64_t>(length) : -1;
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        result.headers = headersFromSoup(headers);
        // A response that did not come over HTTP may have no headers; textEncodingName then keeps
        // its initial value.
        if (headers) {
            const char* charset = nullptr;
            GHashTable* params = nullptr;
            // libsoup allocates the parameter table and leaves it to the caller. `charset` points
            // into it, so the text is copied before the table is destroyed. "text/html;
            // charset=utf-8" gives "utf-8".
            if (soup_message_headers_get_content_type(headers, &params) && params) {
                charset = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
                result.textEncodingName = textOf(charset);
                g_hash_table_destroy(params);
            }
        }
        return result;
    }

    // Builds scheme, "://" and host, then the port if the address spells one out. An address that
    // does not parse gives an empty origin.
    std::string originOf(const std::string& url)
    {
        base::GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
        if (!uri)
            return {};
        std::string origin = textOf(g_uri_get_scheme(uri.get())) + "://" + textOf(g_uri_get_host(uri.get()));
        // GLib gives -1 when no port is written. A written 8443 adds ":8443"; without normalizing
        // flags a scheme's default port is kept as well if it is written.
        if (g_uri_get_port(uri.get()) > 0)
            origin += ":" + std::to_string(g_uri_get_port(uri.get()));
        return origin;
    }

    // The result is empty when the address does not parse. Both TLS paths count an empty host as
    // refused and do not ask the delegate about it.
    std::string hostOf(const std::string& url)
    {
        base::GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
        return uri ? textOf(g_uri_get_host(uri.get())) : std::string();
    }

    // Joins the PEM text of the certificate and its issuers, the certificate itself first. The
    // text is part of the keys in m_allowedTrusts, so a change of order or format would make
    // earlier answers no longer match.
    std::string certificateChainPEM(GTlsCertificate* certificate)
    {
        std::string chain;
        // The issuers are borrowed from the certificate and are not released here. The PEM text is
        // a new copy on each turn, freed by `pem`. A null certificate gives an empty chain.
        for (GTlsCertificate* item = certificate; item; item = g_tls_certificate_get_issuer(item)) {
            base::GCharPtr pem;
            g_object_get(item, "certificate-pem", pem.out(), nullptr);
            if (pem)
                chain += pem.get();
        }
        return chain;
    }

    AuthenticationScheme authenticationScheme(WebKitAuthenticationScheme scheme)
    {
        switch (scheme) {
        case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
            return AuthenticationScheme::Default;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
            return AuthenticationScheme::HTTPBasic;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
            return AuthenticationScheme::HTTPDigest;
        case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM:
            return AuthenticationScheme::HTMLForm;
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
            return AuthenticationScheme::NTLM;
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
            return AuthenticationScheme::Negotiate;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
            return AuthenticationScheme::ClientCertificateRequested;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            return AuthenticationScheme::ClientCertificatePINRequested;
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
            return AuthenticationScheme::ServerTrustEvaluationRequested;
        // WebKit's own "unknown" scheme and values not listed here end up the same.
        default:
            return AuthenticationScheme::Unknown;
        }
    }

    // WebKit has a separate GObject class for each kind of permission, so the kind is found by
    // testing the type. A request that matches none keeps the kind PermissionRequest starts with.
    PermissionRequest readPermission(WebKitPermissionRequest* request, const std::string& pageURL)
    {
        PermissionRequest result;
        result.origin = originOf(pageURL);
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::Geolocation;
        } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::Notifications;
        } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            // One request may ask for microphone and camera together, so these are flags beside
            // the kind. They are not set for other kinds.
            auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            result.kind = PermissionKind::MediaCapture;
            result.audio = webkit_user_media_permission_is_for_audio_device(media);
            result.video = webkit_user_media_permission_is_for_video_device(media);
            result.displayCapture = webkit_user_media_permission_is_for_display_device(media);
        } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::DeviceInfo;
        } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::PointerLock;
        } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::MediaKeySystem;
        } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::Clipboard;
        } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::WebsiteDataAccess;
        } else if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
            result.kind = PermissionKind::InstallMediaPlugins;
        }
        return result;
    }

    // WebKit refuses addresses on ports it keeps closed to the web (9, 25, 6000 ...) without a load
    // failure: it shows an empty page in their place. A load that started on an explicit port and
    // commits "about:blank" is that refusal.
    bool isBlockedPortLoad(const std::string& provisionalURL, const std::string& committedURL)
    {
        // The last comparison lets through a load that asked for "about:blank" itself.
        if (committedURL != "about:blank" || provisionalURL.empty() || provisionalURL == committedURL)
            return false;
        base::GUriPtr uri(g_uri_parse(provisionalURL.c_str(), G_URI_FLAGS_NONE, nullptr));
        // The port must be written in the address: a load from port 6000 that commits
        // "about:blank" counts as refused, while one from an address without a port does not.
        return uri && g_uri_get_port(uri.get()) > 0;
    }

    // A WebKit object waiting for an answer that the delegate gives through a std::function. The
    // first answer wins; an object dropped unanswered gets `fallback`.
    template <class Object, class Answer> struct PendingAnswer {
        // Our own reference: the answer may come long after the signal has returned and WebKit's
        // caller has let go.
        base::GRef<Object> object;
        Answer fallback;
        // Hands an answer to WebKit. A plain function pointer is enough, because the apply
        // functions below keep no state.
        void (*apply)(Object*, const Answer&);
        bool answered = false;

        PendingAnswer(Object* target, Answer defaultAnswer, void (*applyAnswer)(Object*, const Answer&))
            : object(base::GRef<Object>::retain(target))
            , fallback(std::move(defaultAnswer))
            , apply(applyAnswer)
        {
        }
        // Runs when the last copy of the delegate's callback is gone. After a real answer it does
        // nothing, because `answered` is set.
        ~PendingAnswer() { answer(fallback); }
        void answer(const Answer& value)
        {
            if (answered)
                return;
            // Set before the call, so that an answer arriving while WebKit handles this one is
            // ignored.
            answered = true;
            apply(object.get(), value);
        }
    };

    // Called through PendingAnswer::apply, which is why the policy comes by reference. Each
    // decision object takes one of these calls.
    void applyPolicy(WebKitPolicyDecision* decision, const NavigationPolicy& policy)
    {
        switch (policy) {
        case NavigationPolicy::Allow:
            webkit_policy_decision_use(decision);
            break;
        case NavigationPolicy::Cancel:
            webkit_policy_decision_ignore(decision);
            break;
        case NavigationPolicy::Download:
            webkit_policy_decision_download(decision);
            break;
        }
    }

    // The reference to bool is there to fit PendingAnswer's function pointer type.
    void applyPermission(WebKitPermissionRequest* request, const bool& allow)
    {
        if (allow)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
    }

    // Every path ends in one cancel or authenticate call, since the load waits until WebKit gets
    // one.
    void applyAuthentication(WebKitAuthenticationRequest* request, const AuthenticationAnswer& answer)
    {
        if (answer.kind == AuthenticationAnswer::Kind::Cancel) {
            webkit_authentication_request_cancel(request);
            return;
        }
        if (answer.kind == AuthenticationAnswer::Kind::PerformDefaultHandling) {
            // A null credential lets the load go on without a user or password, so the server's
            // own answer to that is what the page shows.
            webkit_authentication_request_authenticate(request, nullptr);
            return;
        }
        // A credential lasts for the session or for this one use; WebKit's permanent storage is
        // not used.
        WebKitCredentialPersistence persistence = answer.persistForSession
            ? WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION
            : WEBKIT_CREDENTIAL_PERSISTENCE_NONE;
        base::Owned<WebKitCredential, webkit_credential_free> credential;
        // A certificate takes precedence: when one is given, user and password are not read. The
        // length -1 tells GLib that the text ends at its null character.
        if (!answer.certificatePEM.empty()) {
            auto certificate = base::GRef<GTlsCertificate>::adopt(
                g_tls_certificate_new_from_pem(answer.certificatePEM.c_str(), -1, nullptr));
            if (certificate)
                credential.reset(webkit_credential_new_for_certificate(certificate.get(), persistence));
        } else {
            credential.reset(
                webkit_credential_new(answer.user.c_str(), answer.password.c_str(), persistence));
        }
        // Reached when the PEM text could not be parsed. The request is cancelled rather than sent
        // on without the certificate the delegate chose.
        if (!credential) {
            webkit_authentication_request_cancel(request);
            return;
        }
        webkit_authentication_request_authenticate(request, credential.get());
    }

} // namespace

// A page's dialog waiting for the delegate; the page's script waits until it completes. WebKit
// completes it itself when its reference goes after the signal, with the values set by then, and
// must not be completed from inside the signal (WebKit forgets the dialog on completion and then
// releases it). Answered inside the signal, we set the values and give up our reference; answered
// later, webkit_script_dialog_close() completes it.
struct WebViewSignals::PendingDialog {
    // Our own reference, so that the dialog can be answered after the signal. finish() empties it.
    base::Owned<WebKitScriptDialog, webkit_script_dialog_unref> owned;
    // Starts true because the object is made inside the signal; scriptDialog() clears it after the
    // delegate's call. finish() reads it to choose between the two ways of completing.
    bool insideSignal = true;
    bool done = false;

    explicit PendingDialog(WebKitScriptDialog* scriptDialog)
        : owned(webkit_script_dialog_ref(scriptDialog))
    {
    }
    // A delegate that drops its callback unanswered refuses a confirm, cancels a prompt and simply
    // ends an alert.
    ~PendingDialog() { finish(false, nullptr); }
    // confirmed: confirm and leave-page answers; text: the prompt's answer (null: cancelled).
    void finish(bool confirmed, const std::string* text)
    {
        // The first answer wins. A second pass would also find `owned` empty and have no dialog to
        // work on.
        if (done)
            return;
        done = true;
        WebKitScriptDialog* dialog = owned.get();
        WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        // The setters are valid for their own dialog types alone, so the type is checked before
        // each. An alert has no value to set.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
        // Without a text nothing is set, and the page's prompt() returns null as for a cancelled
        // one.
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && text)
            webkit_script_dialog_prompt_set_text(dialog, text->c_str());
        if (!insideSignal)
            webkit_script_dialog_close(dialog);
        owned.reset(); // inside the signal, WebKit completes the dialog when its own reference goes
    }
};

// The data of one message handler. WebKit's callback is not told which name a message was sent to,
// so each name gets its own channel. The channel must stay at its address while the handler is
// connected, which is why m_channels holds it by pointer.
struct WebViewSignals::MessageChannel {
    WebViewSignals* owner;
    std::string name;
    unsigned long handler = 0;
};

// The GTK callbacks. Each finds its view through the WebViewSignals it was connected with.
struct SignalHandlers {
    // Valid for handlers connected through WebViewSignals::connect(). scriptMessage() gets a
    // MessageChannel as its data and must not use this.
    static WebView& view(gpointer data) { return static_cast<WebViewSignals*>(data)->m_view; }
    // Each handler keeps its view alive until it returns: a delegate may drop the last reference.

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        auto delegate = self.navigationDelegate();
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // A new load clears what the former one left behind. The address is kept now because
            // at commit url() may already be that of another document, such as the empty page
            // shown for a refused port.
            self.m_loadFailed = false;
            self.m_loadCommitted = false;
            self.m_provisionalURL = self.url();
            if (delegate)
                delegate->didStartProvisionalNavigation(self);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            if (delegate)
                delegate->didReceiveServerRedirect(self);
            break;
        case WEBKIT_LOAD_COMMITTED:
            // The former document's focused field went with it.
            self.editableElementDidBlur();
            // Ends as a failure before commit: m_loadCommitted stays false and the delegate hears
            // of no commit.
            if (isBlockedPortLoad(self.m_provisionalURL, self.url())) {
                self.reportLoadFailure(
                    WebError::make(WebKitErrorDomain, WebKitError::CannotUseRestrictedPort,
                        "Not allowed to use restricted network port", self.m_provisionalURL),
                    true);
                break;
            }
            // Checked before the commit is recorded or announced, so the delegate is not told that
            // a refused document was committed.
            if (refuseUntrustedCommit(self))
                break;
            self.m_loadCommitted = true;
            if (delegate)
                delegate->didCommitNavigation(self);
            break;
        case WEBKIT_LOAD_FINISHED:
            // WebKit sends "finished" after a failed load too; the flag keeps that from being
            // reported as a success.
            if (!self.m_loadFailed && delegate)
                delegate->didFinishNavigation(self);
            break;
        }
        // Runs after every event, also when a case above ended early, so the observed properties
        // follow the state the load has reached.
        self.updateObservedProperties();
    }

    // WebKit keeps a certificate allowed for a host for every view of the context. A view whose
    // delegate never allowed the certificate of the document now committed asks it; refused, the
    // load fails with -1202 and the document is replaced by an empty one.
    static bool refuseUntrustedCommit(WebView& self)
    {
        // WebKit lends the certificate, so it is not released here.
        GTlsCertificate* certificate = nullptr;
        GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
        // A page without TLS, or with a certificate that shows no errors, needs no question.
        if (!webkit_web_view_get_tls_info(self.m_webView, &certificate, &errors) || !certificate || !errors)
            return false;
        ServerTrust trust { hostOf(self.url()), certificateChainPEM(certificate),
            static_cast<unsigned>(errors) };
        // A host cannot contain a newline, so the two parts cannot run together.
        // loadFailedWithTLSErrors() stores the same form, and an answer given there also counts
        // here. The error flags are left out: the same certificate on the same host is not asked
        // about again if they differ.
        std::string key = trust.host + "\n" + trust.certificatePEM;
        if (std::find(self.m_allowedTrusts.begin(), self.m_allowedTrusts.end(), key)
            != self.m_allowedTrusts.end())
            return false;
        auto delegate = self.navigationDelegate();
        // No delegate, or an address without a host, counts as a refusal.
        if (delegate && !trust.host.empty() && delegate->shouldAllowServerTrust(self, trust)) {
            self.m_allowedTrusts.push_back(std::move(key));
            return false;
        }
        std::string address = self.url();
        WebError error = WebError::make(URLErrorDomain, URLError::ServerCertificateUntrusted,
            "The certificate for this server is invalid.", address);
        // GLib's name for its TLS error domain. Both TLS paths fill in the same source, so the
        // owner sees one kind of error whichever path found it.
        error.sourceDomain = "g-tls-error-quark";
        error.sourceCode = G_TLS_ERROR_BAD_CERTIFICATE;
        error.serverTrust = std::move(trust);
        // False because WebKit has already committed this document, unlike most certificate
        // failures, which end in loadFailedWithTLSErrors().
        self.reportLoadFailure(error, false);
        webkit_web_view_stop_loading(self.m_webView);
        self.replaceWithEmptyDocument();
        return true;
    }

    static gboolean loadFailed(
        WebKitWebView*, WebKitLoadEvent event, const char* uri, GError* error, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        if (self.m_loadFailed)
            return TRUE; // the TLS handler below has reported this load already
        // The event tells how far the load got. A refused connection fails at "started" and counts
        // as provisional; a connection lost halfway through the page fails at "committed" and does
        // not.
        self.reportLoadFailure(WebError::fromGError(error, textOf(uri)), event != WEBKIT_LOAD_COMMITTED);
        return TRUE; // no WebKit error page: the owner shows its own
    }

    static gboolean loadFailedWithTLSErrors(WebKitWebView*, const char* uri, GTlsCertificate* certificate,
        GTlsCertificateFlags errors, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        // Built from the address that failed, not from url(), because the view may still show the
        // former page.
        ServerTrust trust { hostOf(textOf(uri)), certificateChainPEM(certificate),
            static_cast<unsigned>(errors) };
        auto delegate = self.navigationDelegate();
        if (delegate && !trust.host.empty() && delegate->shouldAllowServerTrust(self, trust)) {
            // Must come before the reload, which would otherwise fail on the same certificate
            // again.
            webkit_web_context_allow_tls_certificate_for_host(
                WebContext::shared().webkitContext(), certificate, trust.host.c_str());
            // Lets refuseUntrustedCommit() pass the reloaded document without asking the delegate
            // a second time.
            self.m_allowedTrusts.push_back(trust.host + "\n" + trust.certificatePEM);
            self.m_loadFailed = true; // this attempt ends quietly; the next one loads the page
            self.reloadAfterTrust(textOf(uri));
            return TRUE;
        }
        WebError error = WebError::make(URLErrorDomain, URLError::ServerCertificateUntrusted,
            "The certificate for this server is invalid.", textOf(uri));
        error.sourceDomain = "g-tls-error-quark";
        error.sourceCode = G_TLS_ERROR_BAD_CERTIFICATE;
        error.serverTrust = std::move(trust);
        // This signal carries no load event, so the flag set at commit tells whether the failure
        // was provisional.
        self.reportLoadFailure(error, !self.m_loadCommitted);
        return TRUE;
    }

    // Each path returns TRUE, which tells WebKit that the decision is taken care of here. The load
    // waits while the delegate holds its callback, since PendingAnswer keeps the decision alive.
    static gboolean decidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        auto delegate = self.navigationDelegate();
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            NavigationResponse response;
            response.response = readResponse(webkit_response_policy_decision_get_response(responseDecision));
            response.isMainFrame
                = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
            response.canShowMIMEType
                = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
            // What WebKit cannot show is cancelled unless the delegate chooses otherwise, such as
            // a download. Without a delegate, an HTML page loads and a zip archive does not.
            NavigationPolicy fallback
                = response.canShowMIMEType ? NavigationPolicy::Allow : NavigationPolicy::Cancel;
            if (!delegate) {
                applyPolicy(decision, fallback);
                return TRUE;
            }
            // Shared because a std::function must be copyable. Once this handler returns, the
            // delegate's callback is the sole owner, and dropping it applies the fallback.
            auto pending = std::make_shared<PendingAnswer<WebKitPolicyDecision, NavigationPolicy>>(
                decision, fallback, applyPolicy);
            delegate->decidePolicyForNavigationResponse(
                self, response, [pending](NavigationPolicy policy) { pending->answer(policy); });
            return TRUE;
        }
        // Both remaining types carry a navigation decision, so one cast serves them. The type is
        // what marks the action as a new window.
        bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        NavigationAction action
            = readAction(webkit_navigation_policy_decision_get_navigation_action(navigationDecision),
                newWindow, self.url());
        if (!delegate) {
            // For a new window, allowing it leads WebKit on to the "create" signal, handled below.
            applyPolicy(decision, NavigationPolicy::Allow);
            return TRUE;
        }
        auto pending = std::make_shared<PendingAnswer<WebKitPolicyDecision, NavigationPolicy>>(
            decision, NavigationPolicy::Allow, applyPolicy);
        delegate->decidePolicyForNavigationAction(
            self, action, [pending](NavigationPolicy policy) { pending->answer(policy); });
        return TRUE;
    }

    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* navigation, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        // Passing true makes the target a new window whatever its name. The delegate gets the
        // request as a plain copy that it may keep.
        if (auto delegate = self.uiDelegate())
            delegate->createWebView(self, readAction(navigation, true, self.url()));
        return nullptr; // no new web view: the owner loads the request where it wants
    }

    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
    {
        auto* signals = static_cast<WebViewSignals*>(data);
        WebView& self = signals->m_view;
        auto keepAlive = self.sharedAs<WebView>();
        ScriptDialog info;
        info.message = textOf(webkit_script_dialog_get_message(dialog));
        info.pageURL = self.url();
        // Takes its reference while the signal still guarantees the dialog, and shares it with the
        // delegate's callback.
        auto pending = std::make_shared<WebViewSignals::PendingDialog>(dialog);
        // The list is weak, so it does not keep a dropped dialog from getting its default answer.
        // finishPendingDialogs() reaches the open ones through it.
        signals->m_dialogs.push_back(pending);
        // Removes the entries of dialogs that are gone, so the list does not grow with every
        // dialog. The new entry stays, as `pending` still holds it.
        std::erase_if(signals->m_dialogs, [](const auto& weak) { return weak.expired(); });
        auto delegate = self.uiDelegate();
        if (!delegate)
            return TRUE; // `pending` goes out of scope inside the signal: the default answer
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            info.type = ScriptDialogType::Alert;
            delegate->runJavaScriptAlert(self, info, [pending] { pending->finish(false, nullptr); });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            info.type = ScriptDialogType::Confirm;
            delegate->runJavaScriptConfirm(self, info, [pending](bool ok) { pending->finish(ok, nullptr); });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            info.type = ScriptDialogType::Prompt;
            info.defaultText = textOf(webkit_script_dialog_prompt_get_default_text(dialog));
            delegate->runJavaScriptPrompt(self, info, [pending](std::optional<std::string> answer) {
                // The pointer refers to the callback's own argument, which outlives the call. Null
                // means that the user cancelled.
                pending->finish(false, answer ? &*answer : nullptr);
            });
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            info.type = ScriptDialogType::BeforeUnloadConfirm;
            delegate->runBeforeUnloadConfirm(
                self, info, [pending](bool leave) { pending->finish(leave, nullptr); });
            break;
        }
        // An answer given during the delegate's call has already finished with the flag true. One
        // that comes later finds it false and closes the dialog itself.
        pending->insideSignal = false;
        return TRUE;
    }

    static gboolean permissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        auto delegate = self.uiDelegate();
        if (!delegate) {
            // With nobody to ask, the permission is denied.
            webkit_permission_request_deny(request);
            return TRUE;
        }
        // The fallback is false, so a callback dropped without an answer denies the request.
        auto pending
            = std::make_shared<PendingAnswer<WebKitPermissionRequest, bool>>(request, false, applyPermission);
        delegate->decidePermission(
            self, readPermission(request, self.url()), [pending](bool allow) { pending->answer(allow); });
        return TRUE;
    }

    static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        AuthenticationChallenge challenge;
        challenge.scheme = authenticationScheme(webkit_authentication_request_get_scheme(request));
        challenge.host = textOf(webkit_authentication_request_get_host(request));
        challenge.port = webkit_authentication_request_get_port(request);
        challenge.realm = textOf(webkit_authentication_request_get_realm(request));
        challenge.isForProxy = webkit_authentication_request_is_for_proxy(request);
        challenge.isRetry = webkit_authentication_request_is_retry(request);
        // Made before the delegate is looked up: without one, `pending` goes at the return and the
        // request continues without credentials.
        auto pending = std::make_shared<PendingAnswer<WebKitAuthenticationRequest, AuthenticationAnswer>>(
            request, AuthenticationAnswer::defaultHandling(), applyAuthentication);
        // Never WebKit's own handling: it would open a GTK dialog.
        if (auto delegate = self.navigationDelegate())
            delegate->didReceiveAuthenticationChallenge(
                self, challenge, [pending](AuthenticationAnswer answer) { pending->answer(answer); });
        return TRUE;
    }

    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        // Crashed also stands for any reason that is not one of the two tested below.
        ProcessTerminationReason why = ProcessTerminationReason::Crashed;
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            why = ProcessTerminationReason::ExceededMemoryLimit;
        else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            why = ProcessTerminationReason::TerminatedByAPI;
        if (auto delegate = self.navigationDelegate())
            delegate->webContentProcessDidTerminate(self, why);
    }

    // Serves all four notify signals. Which property changed is not passed on; the view brings its
    // observed properties up to date as a whole.
    static void propertyChanged(GObject*, GParamSpec*, gpointer data)
    {
        view(data).updateObservedProperties();
    }
    // Separate from propertyChanged() because the list's signal has one more argument, which puts
    // `data` in another place.
    static void historyChanged(WebKitBackForwardList*, gpointer, gpointer, gpointer data)
    {
        view(data).updateObservedProperties();
    }

    static gboolean contextMenu(
        WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hitTest, gpointer data)
    {
        WebView& self = view(data);
        auto keepAlive = self.sharedAs<WebView>();
        // A click or press gives the point in the widget's window: the view's coordinates.
        std::optional<ui::Point> location;
        // A menu opened from the keyboard comes with an event that has no coordinates, or with
        // none at all; `location` then stays empty.
        double x = 0, y = 0;
        if (event && gdk_event_get_coords(event, &x, &y))
            location = ui::Point { x, y };
        return self.handleContextMenu(menu, hitTest, location) ? TRUE : FALSE;
    }

    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        // The data here is the channel registerMessageHandler() connected, and the view is reached
        // through its owner.
        auto* channel = static_cast<WebViewSignals::MessageChannel*>(data);
        // Drops a message that arrives once disconnectAll() has begun.
        if (!channel->owner->m_connected)
            return;
        // The value is borrowed from `result`, so it is converted before the handler returns.
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        channel->owner->m_view.dispatchScriptMessage(channel->name, WebView::valueFromJSC(value));
    }
};

WebViewSignals::WebViewSignals(WebView& view, WebKitWebView* webView)
    : m_view(view)
    , m_webView(webView)
{
    // The casts hide the callbacks' types from the compiler. GObject calls each with the arguments
    // of its signal, so a callback's parameters must match that signal exactly, with the data
    // last.
    connect(webView, "load-changed", reinterpret_cast<void*>(SignalHandlers::loadChanged));
    connect(webView, "load-failed", reinterpret_cast<void*>(SignalHandlers::loadFailed));
    connect(webView, "load-failed-with-tls-errors",
        reinterpret_cast<void*>(SignalHandlers::loadFailedWithTLSErrors));
    connect(webView, "decide-policy", reinterpret_cast<void*>(SignalHandlers::decidePolicy));
    connect(webView, "create", reinterpret_cast<void*>(SignalHandlers::create));
    connect(webView, "script-dialog", reinterpret_cast<void*>(SignalHandlers::scriptDialog));
    connect(webView, "permission-request", reinterpret_cast<void*>(SignalHandlers::permissionRequest));
    connect(webView, "authenticate", reinterpret_cast<void*>(SignalHandlers::authenticate));
    connect(webView, "web-process-terminated", reinterpret_cast<void*>(SignalHandlers::webProcessTerminated));
    connect(webView, "context-menu", reinterpret_cast<void*>(SignalHandlers::contextMenu));
    for (const char* property :
        { "notify::title", "notify::uri", "notify::estimated-load-progress", "notify::is-loading" })
        connect(webView, property, reinterpret_cast<void*>(SignalHandlers::propertyChanged));
    // The history is an object of its own, so its handler is recorded with that instance and not
    // with the web view.
    connect(webkit_web_view_get_back_forward_list(webView), "changed",
        reinterpret_cast<void*>(SignalHandlers::historyChanged));
}

WebViewSignals::~WebViewSignals()
{
    // Does nothing if the owner has disconnected already. Otherwise it keeps WebKit from calling
    // back with a pointer to this object once it is gone.
    disconnectAll();
}

void WebViewSignals::connect(void* instance, const char* signal, void* callback)
{
    unsigned long id = g_signal_connect(instance, signal, G_CALLBACK(callback), this);
    // A handler id has meaning together with its instance, so both are kept for disconnectAll().
    m_handlers.emplace_back(instance, id);
}

// Lets page scripts post to `name` through window.webkit.messageHandlers. False means that the
// name is taken, that the signals are disconnected or that WebKit refused the name; nothing is
// left registered by a failed call.
bool WebViewSignals::registerMessageHandler(const std::string& name)
{
    if (!m_connected || m_channels.count(name))
        return false;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(m_webView);
    auto channel = std::make_unique<MessageChannel>(MessageChannel { this, name, 0 });
    // The part after "::" limits the handler to one name: "script-message-received::xqPageFocus"
    // brings the messages of that handler and no others.
    std::string signal = "script-message-received::" + name;
    // Connected before the name is registered, so that no message can arrive with nobody
    // listening.
    channel->handler
        = g_signal_connect(manager, signal.c_str(), G_CALLBACK(SignalHandlers::scriptMessage), channel.get());
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str())) {
        // The channel is freed when this returns, so a handler still pointing at it must go first.
        g_signal_handler_disconnect(manager, channel->handler);
        return false;
    }
    // Moving the pointer leaves the channel where it is, so the data given to the signal stays
    // valid.
    m_channels.emplace(name, std::move(channel));
    return true;
}

// `name` may refer to the map's own key, as it does when disconnectAll() calls this, so it must
// not be used after the erase. An unknown name is ignored.
void WebViewSignals::unregisterMessageHandler(const std::string& name)
{
    auto it = m_channels.find(name);
    if (it == m_channels.end())
        return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(m_webView);
    webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
    // Disconnected before the erase frees the channel that the handler points to.
    g_signal_handler_disconnect(manager, it->second->handler);
    m_channels.erase(it);
}

// Gives each dialog still open its negative answer, so that no page script is left waiting.
void WebViewSignals::finishPendingDialogs()
{
    // The list is taken out first: finishing a dialog lets the page go on, and a dialog it opens
    // then must not change the list being walked.
    auto dialogs = std::move(m_dialogs);
    for (auto& weak : dialogs) {
        // The lock keeps the dialog alive through finish(). An expired entry has had its answer
        // already, and one that was answered but is still held ignores the call.
        if (auto dialog = weak.lock())
            dialog->finish(false, nullptr);
    }
}

void WebViewSignals::disconnectAll()
{
    if (!m_connected)
        return;
    // Cleared first, so that a message or a new registration arriving during the teardown is
    // turned away.
    m_connected = false;
    // Each call erases its entry, so the loop takes the first one until none is left; an iterator
    // kept across the call would be invalid.
    while (!m_channels.empty())
        unregisterMessageHandler(m_channels.begin()->first);
    for (auto& [instance, id] : m_handlers) {
        // GObject warns when asked to disconnect a handler that is already gone, as after the
        // instance was disposed.
        if (g_signal_handler_is_connected(instance, id))
            g_signal_handler_disconnect(instance, id);
    }
    m_handlers.clear();
}

} // namespace web
