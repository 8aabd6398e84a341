#pragma once

#include "platform/base/Result.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

// A date of the address book; a component that is not set is none (a birthday or anniversary
// without a year, say).
struct ContactDate {
    std::optional<int64_t> year;
    std::optional<int64_t> month;
    std::optional<int64_t> day;
    bool operator==(const ContactDate&) const = default;
};

struct ContactPostalAddress {
    std::string street;
    std::string city;
    std::string state;
    std::string postalCode;
    std::string country;
    bool operator==(const ContactPostalAddress&) const = default;
};

struct ContactSocialProfile {
    std::string urlString;
    std::string username;
    std::string userIdentifier;
    std::string service;
    bool operator==(const ContactSocialProfile&) const = default;
};

struct ContactInstantMessageAddress {
    std::string username;
    std::string service;
    bool operator==(const ContactInstantMessageAddress&) const = default;
};

// One value of a multi-valued property with its label (ContactLabels.h); an empty label means the
// value has none. The identifier tells the values apart (the picker reports it).
template <class T> struct ContactLabeledValue {
    std::string identifier;
    std::string label;
    T value;
    bool operator==(const ContactLabeledValue&) const = default;
};

// The properties the picker names and reports, as the address book names them.
inline constexpr const char* ContactPhoneNumbersKey = "phoneNumbers";
inline constexpr const char* ContactEmailAddressesKey = "emailAddresses";
inline constexpr const char* ContactUrlAddressesKey = "urlAddresses";
inline constexpr const char* ContactPostalAddressesKey = "postalAddresses";
inline constexpr const char* ContactDatesKey = "dates";
inline constexpr const char* ContactRelationsKey = "contactRelations";
inline constexpr const char* ContactSocialProfilesKey = "socialProfiles";
inline constexpr const char* ContactInstantMessageAddressesKey = "instantMessageAddresses";

// One contact of the simulated address book, every property it stores.
struct ContactCard {
    std::string identifier;
    std::string namePrefix;
    std::string givenName;
    std::string middleName;
    std::string familyName;
    std::string previousFamilyName;
    std::string nameSuffix;
    std::string nickname;
    std::string organizationName;
    std::string departmentName;
    std::string jobTitle;
    std::string note;
    std::optional<ContactDate> birthday;
    std::vector<uint8_t> imageData; // empty: no photo
    std::vector<ContactLabeledValue<std::string>> phoneNumbers;
    std::vector<ContactLabeledValue<std::string>> emailAddresses;
    std::vector<ContactLabeledValue<std::string>> urlAddresses;
    std::vector<ContactLabeledValue<ContactPostalAddress>> postalAddresses;
    std::vector<ContactLabeledValue<ContactDate>> dates;
    std::vector<ContactLabeledValue<std::string>> contactRelations; // the related persons' names
    std::vector<ContactLabeledValue<ContactSocialProfile>> socialProfiles;
    std::vector<ContactLabeledValue<ContactInstantMessageAddress>> instantMessageAddresses;
    bool operator==(const ContactCard&) const = default;

    // A new contact with a fresh identifier.
    static ContactCard make();
    // The number of values of a multi-valued property (the keys above); none for any other key.
    std::optional<size_t> valueCount(const std::string& key) const;
    // The identifier of that value; empty when there is none.
    std::string valueIdentifier(const std::string& key, size_t index) const;
};

struct ContactGroup {
    std::string identifier;
    std::string name;
    bool operator==(const ContactGroup&) const = default;

    // A new group with a fresh identifier.
    static ContactGroup make(std::string name);
};

// A fresh identifier of a contact, group or labelled value (an upper-case UUID).
std::string makeContactIdentifier();

// The JSON form of the store file. Reading fails on a value of the wrong kind, naming it.
base::Value contactCardToJSON(const ContactCard& card);
base::Result<ContactCard> contactCardFromJSON(const base::Value& json);

} // namespace device
