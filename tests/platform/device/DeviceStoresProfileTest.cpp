// The stores that modules read (music library, step samples, privacy details, photo library,
// calendar access, network) start from a device profile file found the way the program finds it, and an entry
// that does not read stops the load with a message naming it.

#include "platform/base/FileUtils.h"
#include "platform/device/DeviceClock.h"
#include "platform/device/DeviceDates.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/ui/Image.h"
#include "tests/support/MadeImages.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace device;

namespace {

// A profile file of a directory on the profile search path (XQ_PROFILES_DIR, as the program
// searches it), with the song files and artwork its entries name beside it.
class DeviceStoresProfileTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so m_directory already has its path when the
    // environment variable is pointed at it.
    DeviceStoresProfileTest()
    {
        // Both stores are shared by the whole process, so whatever an earlier test loaded into
        // them has to go before this one starts.
        SimulatedDevice::shared().reset();
        NetworkInterfaces::shared().reset();
        // The text is copied into a string before setenv runs, because the pointer getenv returns
        // may stop being valid once the variable changes.
        if (const char* previous = std::getenv("XQ_PROFILES_DIR"))
            m_previousDirectory = previous;
        ::setenv("XQ_PROFILES_DIR", m_directory.path().c_str(), 1);
        base::FileUtils::createDirectory(m_directory.file("songs"));
        // These are 2000 letters and not a sound, so a song's "file" has to exist but need not
        // decode. The bad entries use the same file as artwork that is present but is no image.
        base::FileUtils::writeAtomically(m_directory.file("songs/one.wav"), std::string(2000, 'a'));
        // The two sides differ, so the width of 20 checked on the loaded artwork cannot be the
        // height of 10 by mistake.
        auto png = xqtest::flatPNG(20, 10);
        base::FileUtils::writeAtomically(
            m_directory.file("songs/cover.png"), std::string(png.begin(), png.end()));
    }
    ~DeviceStoresProfileTest() override
    {
        // The environment outlives the fixture. A variable that was not set before is removed
        // again and not left empty, since the two can mean different things to a reader of it.
        if (m_previousDirectory)
            ::setenv("XQ_PROFILES_DIR", m_previousDirectory->c_str(), 1);
        else
            ::unsetenv("XQ_PROFILES_DIR");
        // The destructor body runs before the members are destroyed, so the shared stores let go
        // of the profile's paths while the directory object still exists.
        SimulatedDevice::shared().reset();
        NetworkInterfaces::shared().reset();
        DeviceDates::setTimeZone("");
    }
    SimulatedDevice& device() { return SimulatedDevice::shared(); }
    // Loads a profile whose "device" object is `deviceEntry` (JSON text).
    bool loadDevice(const std::string& deviceEntry, std::string* error)
    {
        // The entry is pasted as it stands between this opening and one closing brace, so it has
        // to be a complete JSON value. The outer object closes after it.
        std::string text = R"({ "identifier": "stores-test", "screen": { "width": 375, "height": 667 },
            "device": )"
            + deviceEntry + "}";
        // The file's base name is the name the load asks for. A second call in the same test
        // overwrites the file, which lets the table of bad entries reuse one name.
        base::FileUtils::writeAtomically(m_directory.file("stores-test.json"), text);
        return device().loadProfileNamed("stores-test", error);
    }

    xqtest::TemporaryDirectory m_directory;
    // Empty when the variable was not set at all, which the destructor tells apart from a variable
    // set to an empty text.
    std::optional<std::string> m_previousDirectory;
    xqtest::ManualClock m_clock;
};

// One profile fills all the stores at once, and then each store is read through its own interface.
// Optional parts are left out in some entries and given in others, so both what is read and what
// an absent key becomes are checked.
TEST_F(DeviceStoresProfileTest, EveryStoreReadsItsEntry)
{
    // The zone comes before the load because the dates in the profile carry none. The expected
    // values below are parsed and formatted in the same zone.
    DeviceDates::setTimeZone("Asia/Shanghai");
    std::string error;
    ASSERT_TRUE(loadDevice(R"({
        "music": { "authorization": "granted", "answer": "denied", "songs": [
            { "title": "One", "artist": "A", "albumTitle": "Album", "duration": 61.5,
              "file": "songs/one.wav", "artwork": "songs/cover.png" },
            { "title": "", "artist": "B", "url": "ipod-library://item/item.m4a?id=77", "cloud": true } ] },
        "health": { "samples": [
            { "count": 120.5, "startDate": "2024-05-01 08:00:00", "endDate": "2024-05-01 08:10:00",
              "source": { "name": "Health", "version": "1", "bId": "device.health" } },
            { "count": 30, "startDate": "today-2 07:00:00", "endDate": "today-2 07:30:00" },
            { "count": 5, "startDate": "today 00:00:10", "endDate": 1e300 } ] },
        "privacy": { "locationScope": "always", "notificationTypes": 5 },
        "photos": { "assets": [ { "identifier": "P1/L0/001", "file": "songs/cover.png" },
                                { "identifier": "M1/L0/001", "file": "songs/one.wav", "movie": true } ] },
        "calendar": { "events": "granted", "reminders": "denied", "answers": { "events": "denied" } },
        "network": { "link": "cellular", "radioTechnology": "NR",
                     "interfaces": [ { "name": "en0", "ipv4": ["192.168.3.4"], "receivedBytes": 5000 } ] }
    })",
        &error))
        << error;

    // The size is asserted first, since the indexing below would run past the end of a shorter
    // list.
    const auto& songs = device().musicLibrary().songs();
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].title, "One");
    EXPECT_EQ(songs[0].duration, 61.5);
    // Places count from one: the song at index 0 gets id=1, while the second song keeps the id=77
    // it brought.
    EXPECT_EQ(songs[0].url, "ipod-library://item/item.m4a?id=1") << "a song without url gets its place";
    EXPECT_EQ(songs[0].filePath, m_directory.file("songs/one.wav")) << "relative to the profile's folder";
    ASSERT_TRUE(songs[0].artwork);
    EXPECT_EQ(songs[0].artwork->pixelWidth(), 20);
    EXPECT_EQ(songs[1].url, "ipod-library://item/item.m4a?id=77");
    // A missing duration stays empty and does not become zero, so a song of unknown length can be
    // told from one of no length.
    EXPECT_FALSE(songs[1].duration);
    EXPECT_TRUE(songs[1].isCloudItem);
    // The status follows "authorization" alone. The "answer" of "denied" in the same entry leaves
    // a status that is already granted as it is.
    EXPECT_EQ(device().musicLibrary().authorizationStatus(), MusicAuthorization::Authorized);

    const auto& samples = device().health().samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].count, 120.5);
    EXPECT_EQ(samples[0].startDate, DeviceDates::parseDateTime("2024-05-01 08:00:00"));
    EXPECT_EQ(samples[0].source.bundleIdentifier, "device.health");
    // "today-2": that time two days before the device's today, in its zone.
    std::string today = DeviceDates::formatDate(DeviceClock::now());
    // The start date is optional, and the next check dereferences it.
    ASSERT_TRUE(samples[1].startDate);
    // Two days are added back as 172800 seconds. If today is 2024-05-10, the sample starts at
    // 2024-05-08 07:00:00 and the sum formats as 2024-05-10 07:00:00. This needs days of exactly
    // 24 hours, which Shanghai has because it keeps no summer time.
    EXPECT_EQ(DeviceDates::formatDateTime(*samples[1].startDate + 2 * 24 * 3600), today + " 07:00:00");
    EXPECT_EQ(DeviceDates::formatDateTime(*samples[2].startDate), today + " 00:00:10");
    // A date may also be a plain number of seconds. The 1e300 of the entry comes back as 2 to the
    // power of 53, so a number that large is cut to that limit and not refused.
    EXPECT_EQ(samples[2].endDate, 9007199254740992.0) << "seconds go through the number reader";

    EXPECT_EQ(device().privacyDetails().locationScope(), PrivacyDetails::LocationScope::Always);
    EXPECT_EQ(device().privacyDetails().notificationTypes(), 5u);

    auto photo = device().photoLibrary().assetWithIdentifier("P1/L0/001");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->file, m_directory.file("songs/cover.png"));
    // The first asset has no "movie" key, and absent reads as false.
    EXPECT_FALSE(photo->isMovie);
    ASSERT_TRUE(device().photoLibrary().assetWithIdentifier("M1/L0/001"));
    EXPECT_TRUE(device().photoLibrary().assetWithIdentifier("M1/L0/001")->isMovie);

    // As with the music library, "granted" decides the present status although "answers" holds a
    // denial for the same entity.
    EXPECT_EQ(
        device().calendar().authorizationStatus(CalendarStore::Entity::Event), PermissionState::Authorized);
    EXPECT_EQ(
        device().calendar().authorizationStatus(CalendarStore::Entity::Reminder), PermissionState::Denied);

    auto link = net::NetworkMonitor::shared().currentState();
    EXPECT_TRUE(link.reachable);
    EXPECT_EQ(link.type, net::ConnectionType::Cellular);
    EXPECT_EQ(link.radioAccessTechnology, "NR");
    // This tells the monitor that the machine has gone offline. The state must still equal the one
    // read before, because the profile's link takes precedence while it is set.
    net::NetworkMonitor::shared().networkChanged(false);
    EXPECT_EQ(net::NetworkMonitor::shared().currentState(), link)
        << "the machine's network no longer decides";
    auto entries = NetworkInterfaces::shared().addresses();
    ASSERT_TRUE(entries);
    // One interface became two entries: the first carries the byte counters and the second the
    // IPv4 address. An interface with one address therefore counts as 1 + 1 = 2.
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].receivedBytes, 5000u);
    EXPECT_EQ((*entries)[1].address, "192.168.3.4");

    // Back to the built-in device: the machine's network again.
    device().reset();
    EXPECT_FALSE(net::NetworkMonitor::shared().simulatedLink());
    EXPECT_TRUE(device().musicLibrary().songs().empty());
}

TEST_F(DeviceStoresProfileTest, AnEntryThatDoesNotReadStopsTheLoadWithItsName)
{
    // The first text is the "device" object handed to loadDevice, the second a piece the error
    // message has to contain.
    struct StoresBadEntry {
        const char* entry;
        const char* named;
    };
    // List elements are named by their place from one, so the first bad song is "song 1".
    // Neighbouring cases mark a border: a notificationTypes of 5 loads in the test above while 8,
    // -1, 1.5 and 1e300 are refused. Artwork that is missing and artwork that does not decode give
    // different messages. "LTE" is a known technology, yet it is refused beside a "wifi" link, so
    // the two keys are checked together.
    const StoresBadEntry cases[] = {
        { R"({ "music": [] })", "\"music\"" },
        { R"({ "music": { "authorization": "maybe" } })", "\"authorization\"" },
        { R"({ "music": { "answer": "hold" } })", "\"answer\"" },
        { R"({ "music": { "songs": [ 3 ] } })", "song 1" },
        { R"({ "music": { "songs": [ { "title": 4 } ] } })", "song 1" },
        { R"({ "music": { "songs": [ { "duration": -1 } ] } })", "\"duration\"" },
        { R"({ "music": { "songs": [ { "duration": "long" } ] } })", "\"duration\"" },
        { R"({ "music": { "songs": [ { "file": "songs/none.wav" } ] } })", "no file" },
        { R"({ "music": { "songs": [ { "artwork": "songs/one.wav" } ] } })", "does not decode" },
        { R"({ "music": { "songs": [ { "cloud": "yes" } ] } })", "\"cloud\"" },
        { R"({ "health": 1 })", "\"health\"" },
        { R"({ "health": { "samples": [ { "startDate": "yesterday" } ] } })", "sample 1" },
        { R"({ "health": { "samples": [ { "startDate": "today-x 08:00:00" } ] } })", "sample 1" },
        { R"({ "health": { "samples": [ { "startDate": "today-99999999999 08:00:00" } ] } })", "sample 1" },
        { R"({ "health": { "samples": [ { "count": "many" } ] } })", "\"count\"" },
        { R"({ "health": { "available": "no" } })", "\"available\"" },
        { R"({ "privacy": { "locationScope": "sometimes" } })", "\"locationScope\"" },
        { R"({ "privacy": { "notificationTypes": 8 } })", "\"notificationTypes\"" },
        { R"({ "privacy": { "notificationTypes": -1 } })", "\"notificationTypes\"" },
        { R"({ "privacy": { "notificationTypes": 1.5 } })", "\"notificationTypes\"" },
        { R"({ "privacy": { "notificationTypes": 1e300 } })", "\"notificationTypes\"" },
        { R"({ "photos": { "assets": {} } })", "\"assets\"" },
        { R"({ "photos": { "assets": [ { "file": "songs/cover.png" } ] } })", "\"identifier\"" },
        { R"({ "photos": { "assets": [ { "identifier": "P", "file": "none.png" } ] } })", "no file" },
        { R"({ "photos": { "assets": [ { "identifier": "P", "file": "songs/cover.png", "movie": 1 } ] } })",
            "\"movie\"" },
        { R"({ "calendar": { "events": "limited" } })", "\"events\"" },
        { R"({ "calendar": { "answers": { "reminders": "hold" } } })", "\"reminders\"" },
        { R"({ "network": { "link": "carrier pigeon" } })", "\"link\"" },
        { R"({ "network": { "link": "cellular", "radioTechnology": "6G" } })", "\"radioTechnology\"" },
        { R"({ "network": { "link": "wifi", "radioTechnology": "LTE" } })", "\"radioTechnology\"" },
        { R"({ "network": { "interfaces": [ { "ipv4": [] } ] } })", "\"name\"" },
        { R"({ "network": { "interfaces": [ { "name": "en0", "ipv4": [1] } ] } })", "\"ipv4\"" },
        { R"({ "network": { "interfaces": [ { "name": "en0", "sentBytes": "lots" } ] } })", "\"sentBytes\"" },
    };
    for (const auto& c : cases) {
        // The cases share the same checks, so a failure needs the entry's text to show which one
        // it came from.
        SCOPED_TRACE(c.entry);
        // Each case starts from the built-in device, so nothing a previous load left behind can
        // influence the result.
        device().reset();
        std::string error;
        // The checks in this loop do not end the test, so one wrong case still lets the rest of
        // the table run.
        EXPECT_FALSE(loadDevice(c.entry, &error));
        // The message has to lead to the file as well as to the entry inside it.
        EXPECT_NE(error.find("stores-test.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    EXPECT_FALSE(net::NetworkMonitor::shared().simulatedLink()) << "a bad network entry sets no link";
}

// The profiles the program ships give a widget songs, a week of steps and privacy values.
TEST_F(DeviceStoresProfileTest, ShippedProfilesFillTheStores)
{
    ::unsetenv("XQ_PROFILES_DIR");
    // With the variable removed, the names are looked up without the test's own directory. The
    // fixture's destructor puts the variable back afterwards.
    for (const char* name : { "phone-classic", "phone-notch", "phone-paris-no-camera", "tablet" }) {
        SCOPED_TRACE(name);
        device().reset();
        std::string error;
        ASSERT_TRUE(device().loadProfileNamed(name, &error)) << error;
        const auto& songs = device().musicLibrary().songs();
        ASSERT_EQ(songs.size(), 3u);
        for (const auto& song : songs) {
            // The path is tested on disk because a profile could name a song correctly and still
            // lack the file.
            EXPECT_TRUE(base::FileUtils::isFile(song.filePath)) << song.filePath;
            EXPECT_TRUE(song.artwork);
        }
        auto photo = device().photoLibrary().assetWithIdentifier("A1B2/L0/001");
        ASSERT_TRUE(photo);
        EXPECT_TRUE(base::FileUtils::isFile(photo->file)) << photo->file;
        const auto& samples = device().health().samples();
        ASSERT_FALSE(samples.empty());
        // The time is read once after the load, so all samples of a profile are measured against
        // the same moment.
        double now = DeviceClock::now();
        for (const auto& sample : samples) {
            ASSERT_TRUE(sample.startDate && sample.endDate);
            // Eight days are allowed because a sample dated by day can be older than seven times
            // 24 hours. One from 00:00 seven days ago, read at 23:00 today, is 7 days and 23 hours
            // old.
            EXPECT_GT(*sample.startDate, now - 8 * 24 * 3600) << "within the last week";
            // A sample of today may lie ahead of the clock: one at 18:00, read at 09:00, starts
            // nine hours from now.
            EXPECT_LT(*sample.startDate, now + 24 * 3600);
        }
    }
    device().reset();
    // The error argument may be left out when the caller wants just the result.
    ASSERT_TRUE(device().loadProfileNamed("phone-notch"));
    EXPECT_EQ(net::NetworkMonitor::shared().currentState().radioAccessTechnology, "LTE");
    EXPECT_EQ(device().privacyDetails().locationScope(), PrivacyDetails::LocationScope::Always);
}

} // namespace
