#pragma once

#include <string>
#include <string_view>

namespace device {

// The labels the simulated address book stores with its labelled values. A label is a plain
// text: these are the device's own, any other text is a custom label shown as it is written.
inline constexpr const char* ContactLabelHome = "home";
inline constexpr const char* ContactLabelWork = "work";
inline constexpr const char* ContactLabelOther = "other";

inline constexpr const char* ContactLabelPhoneiPhone = "iPhone";
inline constexpr const char* ContactLabelPhoneMobile = "mobile";
inline constexpr const char* ContactLabelPhoneMain = "main";
inline constexpr const char* ContactLabelPhoneHomeFax = "homeFax";
inline constexpr const char* ContactLabelPhoneWorkFax = "workFax";
inline constexpr const char* ContactLabelPhonePager = "pager";
inline constexpr const char* ContactLabelPhoneOtherFax = "otherFax";

inline constexpr const char* ContactLabelEmailiCloud = "iCloud";
inline constexpr const char* ContactLabelURLHomePage = "homePage";
inline constexpr const char* ContactLabelDateAnniversary = "anniversary";

inline constexpr const char* ContactLabelRelationFather = "father";
inline constexpr const char* ContactLabelRelationMother = "mother";
inline constexpr const char* ContactLabelRelationParent = "parent";
inline constexpr const char* ContactLabelRelationBrother = "brother";
inline constexpr const char* ContactLabelRelationSister = "sister";
inline constexpr const char* ContactLabelRelationChild = "child";
inline constexpr const char* ContactLabelRelationFriend = "friend";
inline constexpr const char* ContactLabelRelationSpouse = "spouse";
inline constexpr const char* ContactLabelRelationPartner = "partner";
inline constexpr const char* ContactLabelRelationAssistant = "assistant";
inline constexpr const char* ContactLabelRelationManager = "manager";
inline constexpr const char* ContactLabelRelationSon = "son";
inline constexpr const char* ContactLabelRelationDaughter = "daughter";

// Services of social profiles and instant-message addresses, used as their entries' labels.
inline constexpr const char* ContactSocialServiceTwitter = "social.twitter";
inline constexpr const char* ContactSocialServiceFacebook = "social.facebook";
inline constexpr const char* ContactSocialServiceSinaWeibo = "social.sinaweibo";
inline constexpr const char* ContactSocialServiceFlickr = "social.flickr";
inline constexpr const char* ContactSocialServiceLinkedIn = "social.linkedin";
inline constexpr const char* ContactSocialServiceMySpace = "social.myspace";

inline constexpr const char* ContactMessageServiceQQ = "im.qq";
inline constexpr const char* ContactMessageServiceSkype = "im.skype";
inline constexpr const char* ContactMessageServiceMSN = "im.msn";
inline constexpr const char* ContactMessageServiceGoogleTalk = "im.googletalk";
inline constexpr const char* ContactMessageServiceFacebook = "im.facebook";
inline constexpr const char* ContactMessageServiceAIM = "im.aim";
inline constexpr const char* ContactMessageServiceYahoo = "im.yahoo";
inline constexpr const char* ContactMessageServiceICQ = "im.icq";
inline constexpr const char* ContactMessageServiceJabber = "im.jabber";
inline constexpr const char* ContactMessageServiceGaduGadu = "im.gadugadu";

// The text the device shows for a label in the user's first preferred language (Chinese for
// "zh...", English otherwise); a custom label is shown as written. An empty label (a value
// without one) has no text: the result is empty.
std::string localizedStringForLabel(std::string_view label);
// The same for a given language code ("zh", "en").
std::string localizedStringForLabel(std::string_view label, std::string_view languageCode);

} // namespace device
