/*
 * Turns a stored contact label into the text shown for it, in Chinese or English. The two-argument
 * function searches a fixed table and picks the column for the language code; the one-argument
 * function calls it with the current language. A label with no row comes back as it was given, so
 * a lookup has no failure result.
 */
#include "platform/device/ContactLabels.h"

#include "platform/base/Locale.h"

namespace device {

namespace {

    struct LabelText {
        const char* label;
        const char* english;
        const char* chinese;
    };

    // The first matching row wins, so the labels must differ from each other. The prefixes of the
    // service labels see to that: "social.facebook" and "im.facebook" are separate rows that both
    // read "Facebook".
    const LabelText labelTexts[] = {
        { ContactLabelHome, "home", "住宅" },
        { ContactLabelWork, "work", "工作" },
        { ContactLabelOther, "other", "其他" },
        { ContactLabelPhoneiPhone, "iPhone", "iPhone" },
        { ContactLabelPhoneMobile, "mobile", "手机" },
        { ContactLabelPhoneMain, "main", "主要" },
        { ContactLabelPhoneHomeFax, "home fax", "住宅传真" },
        { ContactLabelPhoneWorkFax, "work fax", "工作传真" },
        { ContactLabelPhonePager, "pager", "传呼机" },
        { ContactLabelPhoneOtherFax, "other fax", "其他传真" },
        { ContactLabelEmailiCloud, "iCloud", "iCloud" },
        { ContactLabelURLHomePage, "homepage", "主页" },
        { ContactLabelDateAnniversary, "anniversary", "纪念日" },
        { ContactLabelRelationFather, "father", "父亲" },
        { ContactLabelRelationMother, "mother", "母亲" },
        { ContactLabelRelationParent, "parent", "父母" },
        { ContactLabelRelationBrother, "brother", "兄弟" },
        { ContactLabelRelationSister, "sister", "姐妹" },
        { ContactLabelRelationChild, "child", "子女" },
        { ContactLabelRelationFriend, "friend", "朋友" },
        { ContactLabelRelationSpouse, "spouse", "配偶" },
        { ContactLabelRelationPartner, "partner", "伴侣" },
        { ContactLabelRelationAssistant, "assistant", "助理" },
        { ContactLabelRelationManager, "manager", "上司" },
        { ContactLabelRelationSon, "son", "儿子" },
        { ContactLabelRelationDaughter, "daughter", "女儿" },
        { ContactSocialServiceTwitter, "Twitter", "Twitter" },
        { ContactSocialServiceFacebook, "Facebook", "Facebook" },
        { ContactSocialServiceSinaWeibo, "Sina Weibo", "新浪微博" },
        { ContactSocialServiceFlickr, "Flickr", "Flickr" },
        { ContactSocialServiceLinkedIn, "LinkedIn", "领英" },
        { ContactSocialServiceMySpace, "Myspace", "Myspace" },
        { ContactMessageServiceQQ, "QQ", "QQ" },
        { ContactMessageServiceSkype, "Skype", "Skype" },
        { ContactMessageServiceMSN, "MSN", "MSN" },
        { ContactMessageServiceGoogleTalk, "Google Talk", "Google Talk" },
        { ContactMessageServiceFacebook, "Facebook", "Facebook" },
        { ContactMessageServiceAIM, "AIM", "AIM" },
        { ContactMessageServiceYahoo, "Yahoo", "Yahoo" },
        { ContactMessageServiceICQ, "ICQ", "ICQ" },
        { ContactMessageServiceJabber, "Jabber", "Jabber" },
        { ContactMessageServiceGaduGadu, "Gadu-Gadu", "Gadu-Gadu" },
    };

} // namespace

std::string localizedStringForLabel(std::string_view label, std::string_view languageCode)
{
    for (const LabelText& text : labelTexts) {
        // The characters are compared, case included: "homeFax" gives "home fax", while "HomeFax"
        // matches no row. Only the exact code "zh" picks Chinese; any other code, an empty one
        // included, gives English.
        if (label == text.label)
            return languageCode == "zh" ? text.chinese : text.english;
    }
    // An empty label also ends here, since no row has one, and gives an empty string that a caller
    // can test for.
    return std::string(label);
}

std::string localizedStringForLabel(std::string_view label)
{
    // The language is asked for at each call and not kept here.
    return localizedStringForLabel(label, base::Locale::currentLanguageCode());
}

} // namespace device
