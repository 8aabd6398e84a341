# The values that packaging writes into the program: the one place they are set. XQPrivacy is
# the only code that answers them (through the header that cmake/BuildSettings.cmake makes from
# XQEngine/foundation/XQBuildSettings.h.in). A packager supplies its own copy of this file with
# -DXQ_BUILD_SETTINGS_FILE=/path/to/build-settings.cmake. Keys and passwords live only here and in
# the generated header inside the build tree; nothing logs them.

# Build flags: a flag is on only when its marker equals the literal in the comment, exactly.
set(XQ_NATIVE_SDK_MARKER "NativeSDK_NO")    # "NativeSDK_YES": the program runs embedded in a host
set(XQ_WEB_APP_MARKER "WebApp_NO")          # "WebApp_YES": the application wraps a remote web site
set(XQ_SECURITY_MARKER "S_MODE_NO")         # "S_MODE_YES": the main widget's files are enciphered
set(XQ_QUILLET_MARKER "QUILLET_NO")         # "QUILLET_YES": customised developer-preview build

# This application's widget: its id ("A" and digits) and its widget key, enciphered: the Base64
# text (48 characters) of the 36-character key run through XQRC4 under the run-time key
# XQPrivacy::getAppKeySecret (built from the key pieces and positions below). Change the pieces
# or positions and this text must be made again.
set(XQ_WIDGET_ID "A6000000000001")
set(XQ_WIDGET_KEY "cU0xG05RjHNQz6Ybmce7LFem/azLADQT4JbQAJfRIZ0yCdcp")

# The maker's developer-preview application: id, app key (UUID form) and version. A version that
# still begins with "QUILLET_Version" reads as "1.1.34".
set(XQ_QUILLET_APP_ID "A6000000000002")
set(XQ_QUILLET_APP_KEY "26308F36-C1C5-474E-92A4-BA15C0973AEC")
set(XQ_QUILLET_VERSION "QUILLET_Version")

# Key of the page-side framework scripts (20 characters); AES key and IV of the statistics
# report bodies (16 characters each).
set(XQ_FRAMEWORK_KEY "hFAJe9fKj4TZe0RLBGVW")
set(XQ_CLOUD_DATA_KEY "6kY3vMOIT6NU9cmG")
set(XQ_CLOUD_DATA_IV "hFFgv1l3aPEbYRTe")

# Password of the built-in HTTPS client certificate, enciphered like the widget key under
# XQPrivacy::getHttpsCertPwdSecret; this placeholder means the build has no client certificate.
set(XQ_HTTPS_CERT_PWD "HTTPS_CERT_PWD")

# Raw material of the run-time keys: four pieces of 8 hexadecimal digits, joined in this order
# into a 32-character text. The app key secret takes the characters at 8 positions of it, the
# certificate password secret at 16 positions, in the order given; the widget file key takes
# substrings starting at the offsets of the table, in order.
set(XQ_KEY_PIECE_1 "9a9327e6")
set(XQ_KEY_PIECE_2 "0aacfcc5")
set(XQ_KEY_PIECE_3 "1af4387a")
set(XQ_KEY_PIECE_4 "debf10c5")
set(XQ_APP_KEY_SECRET_POSITIONS 23 28 9 13 24 30 31 17)
set(XQ_HTTPS_CERT_PWD_SECRET_POSITIONS 23 13 10 2 27 14 17 18 4 21 28 7 20 5 24 3)
set(XQ_VALIDATOR_OFFSETS 9 21 16 17 7 5 25 9 11 24 6 29 19 22 4 2 14 14 3 31)

# Service base URLs: the start-up report, the statistics, and the fixed bases of service types
# 3 to 7. Empty bases are allowed (requests to them then fail in the network layer).
set(XQ_REPORT_BASE_URL "https://r.tessaryn.example/")
set(XQ_STATISTICS_BASE_URL "https://s.tessaryn.example/")
set(XQ_SERVICE_BASE_URL_3 "https://api.tessaryn.example/s3/")
set(XQ_SERVICE_BASE_URL_4 "https://api.tessaryn.example/msm/")
set(XQ_SERVICE_BASE_URL_5 "https://push.tessaryn.example/msm/")
set(XQ_SERVICE_BASE_URL_6 "https://api.tessaryn.example/s6/")
set(XQ_SERVICE_BASE_URL_7 "https://api.tessaryn.example/s7/")

# The two domain names of the maker's public service. A report domain that contains neither is
# an enterprise's own server (XQPrivacy::isEnterpriseEnvironment).
set(XQ_PUBLIC_DOMAIN_NAME_1 "tessaryn.example")
set(XQ_PUBLIC_DOMAIN_NAME_2 "tessaryn-cloud.example")

# The enterprise policy service (XQMSMManager): the key that signs its message centre's commands
# (HMAC-SHA256, at least 16 characters; see XQMSMManager.h). The service runs only in an
# application whose packaged settings (XQPrivacy.h: PackagedSettings.json in the bundle, or
# xqshell --settings FILE) say "enterprisePolicyService": true, and only with a key here; empty:
# it can never run. It reaches the enterprise's management service at the service bases (type 4
# for the user-status check, type 5 for push binding and the message centre, wss:// on that
# base's host and port), which the packaged settings may name too. This key is the development
# build's: a packager gives its own in its own copy of this file.
set(XQ_MSM_COMMAND_KEY "development-command-key-0001")
