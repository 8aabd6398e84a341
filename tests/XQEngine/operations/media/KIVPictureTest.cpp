// getPicture, saveMediaToAlbum, screenCapture and openVideo on a recording page, with the
// simulated device's image picker answering what each test sets (on a later turn of the loop).

#include "tests/XQEngine/operations/media/MediaFiles.h"
#include "tests/XQEngine/operations/media/MediaOperationTestSupport.h"
#include "tests/XQEngine/operations/media/PickedPictures.h"
#include "tests/platform/media/HeldProbes.h"
#include "tests/platform/media/MediaClips.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQAssetsLibrary.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <libexif/exif-data.h>

#include <filesystem>

namespace mediaops {
namespace {

    using mediatest::picture;
    using mediatest::readBytes;
    using mediatest::writeBytes;

    // A JPEG with EXIF data (orientation up, a resolution of 72).
    std::vector<uint8_t> jpegWithExif(int width, int height)
    {
        // The encoder's JPEG is the base into which the EXIF segment is spliced at the end.
        auto jpeg = picture(width, height)->jpegData(0.9);
        ExifData* exif = exif_data_new();
        // The byte order is set before any entry is initialised, because exif_entry_initialize
        // writes its default values in the order the parent data holds at that moment.
        exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
        for (ExifTag tag : { EXIF_TAG_ORIENTATION, EXIF_TAG_X_RESOLUTION }) {
            ExifEntry* entry = exif_entry_new();
            // The entry has to belong to an IFD before it is initialised: libexif looks up the
            // byte order through the parent and does nothing for an entry without one. The
            // defaults it then fills in are orientation 1 and a resolution of 72/1.
            exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
            exif_entry_initialize(entry, tag);
            // The IFD took its own reference when the entry was added, so the one from
            // exif_entry_new is given back here and the entry lives as long as the data.
            exif_entry_unref(entry);
        }
        unsigned char* data = nullptr;
        unsigned int size = 0;
        // libexif allocates this buffer and leaves it to the caller, so it stays valid after the
        // unref below and is released with free once copied.
        exif_data_save_data(exif, &data, &size);
        exif_data_unref(exif);
        // An APP1 marker followed by a big-endian length that counts its own two bytes but not the
        // marker. With 100 bytes of EXIF the length is 102, stored as 0x00 0x66. The two length
        // bytes can express at most 65535, so the EXIF data must stay within 65533 bytes.
        std::vector<uint8_t> segment = { 0xFF, 0xE1, uint8_t((size + 2) >> 8), uint8_t(size + 2) };
        segment.insert(segment.end(), data, data + size);
        free(data);
        // The first two bytes of a JPEG are its start marker; the EXIF segment goes directly
        // behind it, ahead of the segments the encoder wrote.
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
        return jpeg;
    }

    // True when the file holds both tags that jpegWithExif writes and the orientation is 1,
    // upright. A file without EXIF data gives false, and so does one where the picture is marked
    // as turned.
    bool hasExif(const std::string& path)
    {
        ExifData* exif = exif_data_new_from_file(path.c_str());
        if (!exif)
            return false;
        ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        // The byte order is taken from the loaded data and not assumed to be Intel, since the
        // engine may have written the file anew. The entry pointers belong to exif, so both
        // results are worked out before it is released.
        bool up = entry && exif_get_short(entry->data, exif_data_get_byte_order(exif)) == 1;
        bool resolution = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_X_RESOLUTION) != nullptr;
        exif_data_unref(exif);
        return up && resolution;
    }

    class KIVPictureTest : public MediaOperationTest {
    protected:
        // Pictures saved to the simulated album land in a folder of the test's own, set before any
        // test body runs.
        KIVPictureTest() { simulated().photoLibrary().setStorageFolder(folder.file("saved-photos")); }

        // Returns the device's own library by reference, so picks set here are the ones the
        // engine's calls meet, and previews and saved assets can be read back from it.
        device::PhotoLibrary& library() { return simulated().photoLibrary(); }
        // A library item of the given bytes; its reference address tells the extension.
        device::PickedMedia libraryItem(const std::string& name, const std::vector<uint8_t>& bytes)
        {
            return mediatest::libraryItem(folder.file(name), bytes);
        }
        // Calls getPicture and lets the permission and the picker answer.
        KIVTestPage::Answer pick(base::Value param)
        {
            // The single drain runs the permission answer and the picker answer, which is enough
            // for pictures. Movies are read on another queue and need waitForAnswer, so the movie
            // tests make the call themselves.
            int64_t cbId = call("getPicture", std::move(param));
            clock.drain();
            auto answers = answersFor(cbId);
            // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that
            // returns a value. With no answer an empty one is returned, so that answers[0] is not
            // read from an empty vector.
            EXPECT_EQ(answers.size(), 1u);
            return answers.empty() ? KIVTestPage::Answer {} : answers[0];
        }
    };

    TEST_F(KIVPictureTest, TargetWidthScalesWithoutMetadataAndAnswersBase64)
    {
        // At 1200 by 800, a target width of 300 is a factor of one quarter, so the height must
        // come out as 200.
        library().setNextPick(libraryItem("big.jpg", jpegWithExif(1200, 800)));
        auto answer = pick({ { "targetWidth", 300 }, { "destinationType", "BASE64" } });
        ASSERT_TRUE(answer.ret);
        std::string path = answer.ret->value("data", std::string());
        EXPECT_TRUE(path.ends_with(".jpg"));
        EXPECT_EQ(std::filesystem::path(path).parent_path().string(),
            *XQPathResolver::getPathWithXQSchemeURL("cache://getPicture"));
        auto image = ui::Image::fromFile(path, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 300);
        EXPECT_EQ(image->pixelHeight(), 200);
        // The source had EXIF data and the call didn't ask to drop it; scaling alone loses it.
        EXPECT_FALSE(hasExif(path));
        std::string prefix = "data:image/jpg;base64,";
        std::string base64 = answer.ret->value("base64Data", std::string());
        // rfind with position 0 tests for a prefix. It is an ASSERT because substr below would
        // throw on a string shorter than the prefix.
        ASSERT_EQ(base64.rfind(prefix, 0), 0u);
        // The base64 text must decode to the very bytes of the answered file, so the two forms of
        // the answer can't drift apart through a second encoding.
        EXPECT_EQ(*dataFromBase64String(base64.substr(prefix.size())), readBytes(path));
        // The call named no sourceType, which means the photo library.
        EXPECT_EQ(library().pickerRequests().at(0).source, device::PickerSource::PhotoLibrary);
    }

    TEST_F(KIVPictureTest, MetadataIsKeptUprightUnlessAsked)
    {
        library().setNextPick(libraryItem("meta.jpg", jpegWithExif(400, 300)));
        // Neither a target width nor saveMetadata is given, so the picture keeps its EXIF data.
        // The source "album" opens the saved photos and not the whole library.
        auto kept = pick({ { "sourceType", "album" } });
        EXPECT_TRUE(hasExif(kept.ret->value("data", std::string())));
        EXPECT_EQ(library().pickerRequests().at(0).source, device::PickerSource::SavedPhotosAlbum);
        library().setNextPick(libraryItem("meta.jpg", jpegWithExif(400, 300)));
        auto dropped = pick({ { "saveMetadata", false } });
        EXPECT_FALSE(hasExif(dropped.ret->value("data", std::string())));
        // The base64 text is added on request through destinationType; here there is just the
        // path.
        EXPECT_FALSE(dropped.ret->contains("base64Data"));
    }

    TEST_F(KIVPictureTest, LibraryGifComesBackByteForByteWithoutPreview)
    {
        auto gif = readBytes(std::string(XQ_FIXTURES_DIR) + "/images/three.gif");
        // An empty fixture would make the byte comparison below prove nothing.
        ASSERT_FALSE(gif.empty());
        library().setNextPick(libraryItem("anim.gif", gif));
        // Both options would normally change the outcome: a preview would be shown and the picture
        // scaled to 10 pixels. For a GIF from the library neither happens, as re-encoding would
        // cost it its frames.
        auto answer = pick({ { "preview", true }, { "targetWidth", 10 } });
        std::string path = answer.ret->value("data", std::string());
        EXPECT_TRUE(path.ends_with(".gif"));
        EXPECT_EQ(readBytes(path), gif);
        EXPECT_TRUE(library().previews().empty());
    }

    TEST_F(KIVPictureTest, PngStaysPngFromTheLibraryOnlyAndPreviewShows)
    {
        auto png = picture(64, 48)->pngData();
        library().setNextPick(libraryItem("shot.png", png));
        // The library item is a PNG and PNG is asked for, so the extension stays, and the preview
        // is shown once.
        auto fromLibrary = pick({ { "encodingType", "png" }, { "preview", true } });
        EXPECT_TRUE(fromLibrary.ret->value("data", std::string()).ends_with(".png"));
        EXPECT_EQ(library().previews().size(), 1u);

        // A camera shot is modelled by an empty reference address. The file is still the PNG, yet
        // the answer must be a .jpg although the call asks for PNG.
        library().setNextPick(device::PickedMedia { false, folder.file("shot.png"), "", {} });
        auto fromCamera
            = pick({ { "sourceType", "camera" }, { "encodingType", "png" }, { "preview", true } });
        EXPECT_TRUE(fromCamera.ret->value("data", std::string()).ends_with(".jpg"));
        // The count stays at 1 from the library pick above, so the camera call added none in spite
        // of its preview option.
        EXPECT_EQ(library().previews().size(), 1u) << "no preview for the camera";
    }

    TEST_F(KIVPictureTest, RefusalsUnavailableSourcesAndCancel)
    {
        // Each case pairs a device setup and a parameter with the error expected. The odd capitals
        // in "CaMeRa" check that sourceType is matched without regard to case. Refused permissions
        // carry code 4 with their message, while a missing camera and a cancelled picker carry a
        // message alone.
        expectErrors("getPicture",
            {
                ErrorCase { "no camera", [this] { simulated().camera().setAvailable(false); },
                    { { "sourceType", "CaMeRa" } }, { { "msg", "no camera available" } } },
                ErrorCase { "camera refused",
                    [this] {
                        simulated().permissions().setState(
                            device::Resource::Camera, device::PermissionState::Denied);
                    },
                    { { "sourceType", "camera" } },
                    { { "code", 4 }, { "msg", "camera permission denied" } } },
                ErrorCase { "library refused",
                    [this] {
                        // The parameter of this case is empty, so the default source, the library,
                        // decides which permission is asked for.
                        simulated().permissions().setState(
                            device::Resource::Photos, device::PermissionState::Denied);
                    },
                    base::Value::object(), { { "code", 4 }, { "msg", "photo library permission denied" } } },
                ErrorCase { "cancelled", [this] { library().setNextPick(std::nullopt); },
                    base::Value::object(), { { "msg", "user canceled" } } },
            });
    }

    TEST_F(KIVPictureTest, SecondCallReplacesThePendingOne)
    {
        // With answers held, the picker stays open until finishPending, which leaves room for a
        // second call while the first is undecided.
        library().setHoldsAnswers(true);
        library().setNextPick(libraryItem("a.jpg", jpegWithExif(40, 30)));
        int64_t first = call("getPicture", base::Value::object());
        // Draining here takes the first call past its permission and up to the open picker before
        // the second one arrives.
        clock.drain();
        int64_t second = call("getPicture", base::Value::object());
        clock.drain();
        library().finishPending();
        clock.drain();
        EXPECT_EQ(answersFor(second).size(), 1u);
        // The replaced call hears nothing at all, not even an error.
        EXPECT_TRUE(answersFor(first).empty());
    }

    TEST_F(KIVPictureTest, PickedMovieAnswersACopyAndWholeSeconds)
    {
        std::string clip = folder.file("clip.avi");
        // 72 frames at 25 per second: 2.88 s.
        ASSERT_TRUE(mediatest::runPipeline(
            "videotestsrc num-buffers=72 ! video/x-raw,width=64,height=48,framerate=25/1"
            " ! jpegenc ! avimux ! filesink location=\""
            + clip + "\""));
        // The first field marks the item as a movie. The reference address carries its extension
        // in capitals.
        library().setNextPick(
            device::PickedMedia { true, clip, "assets-library://asset/asset.AVI?id=2&ext=AVI", {} });
        int64_t cbId = call("getPicture", { { "mediaValue", "video" } });
        clock.drain();
        // The copy and the duration come from the probe queue, so one drain of the main loop is
        // not enough and the test waits for the answer.
        ASSERT_TRUE(waitForAnswer(cbId));
        // One more drain gives a mistaken second answer the chance to show up before the count is
        // checked.
        clock.drain();
        ASSERT_EQ(answersFor(cbId).size(), 1u);
        auto answer = answersFor(cbId)[0];
        ASSERT_TRUE(answer.ret);
        std::string path = answer.ret->value("data", std::string());
        // A different path with equal bytes: the page gets a copy and not the picked file itself.
        EXPECT_NE(path, clip);
        EXPECT_EQ(readBytes(path), readBytes(clip));
        // 2.88 s is cut to 2; rounding would give 3.
        EXPECT_EQ(answer.ret->value("duration", -1), 2);
        // The mediaValue "video" offers movies in the picker and leaves pictures out.
        EXPECT_TRUE(library().pickerRequests().at(0).movies);
        EXPECT_FALSE(library().pickerRequests().at(0).images);
    }

    // A picked movie is copied and its duration read on the media probe queue, and so is the
    // movie check of saveMediaToAlbum: while the queue waits for a slow server, the page's other
    // calls and timers go on; each call is answered once when its turn comes, and a page closed
    // meanwhile is answered nothing.
    TEST_F(KIVPictureTest, MoviesAreReadWhileThePageGoesOn)
    {
        std::string clip = folder.file("clip.avi");
        ASSERT_TRUE(mediatest::makeTestClip(clip, 2));
        base::FileUtils::createDirectory(fsPath(""));
        // The copy has no extension, so saveMediaToAlbum can't tell from the name that this is a
        // movie and has to look into the file, which is the work that waits on the queue.
        ASSERT_TRUE(base::FileUtils::copy(clip, fsPath("movie")));
        auto pickMovie = [&] {
            library().setNextPick(
                device::PickedMedia { true, clip, "assets-library://asset/asset.AVI?id=2&ext=AVI", {} });
        };

        // An optional lets the test end one hold with reset and begin another with emplace in the
        // second half.
        std::optional<mediatest::HeldProbes> held;
        held.emplace();
        // If the queue were not really held, the checks for missing answers below would say
        // nothing.
        ASSERT_TRUE(held->holding());
        pickMovie();
        int64_t picked = call("getPicture", { { "mediaValue", "video" } });
        int64_t saved = call("saveMediaToAlbum", { { "path", "fs://movie" } });
        // Takes both calls through permission and picker, so that what they still wait for is the
        // held queue.
        clock.drain();
        EXPECT_TRUE(answersFor(picked).empty());
        EXPECT_TRUE(answersFor(saved).empty());
        // Without a path this call fails on its parameter and needs no probe, so it can be
        // answered while the queue stands still.
        int64_t other = call("saveMediaToAlbum", base::Value::object());
        bool fired = false;
        base::RunLoop::main().performAfter(0, [&] { fired = true; });
        clock.drain();
        EXPECT_EQ(answersFor(other).size(), 1u) << "another call is answered meanwhile";
        EXPECT_TRUE(fired) << "the page's timers fire meanwhile";
        EXPECT_TRUE(answersFor(picked).empty()) << "the movie waits its turn";

        held->release();
        ASSERT_TRUE(waitForAnswer(picked));
        ASSERT_TRUE(waitForAnswer(saved));
        held.reset();
        clock.drain();
        // Counted after a further drain, so an answer given twice would be caught here.
        ASSERT_EQ(answersFor(picked).size(), 1u);
        auto movie = answersFor(picked)[0];
        ASSERT_TRUE(movie.ret);
        EXPECT_TRUE(movie.final);
        EXPECT_EQ(readBytes(movie.ret->value("data", std::string())), readBytes(clip));
        EXPECT_EQ(movie.ret->value("duration", -1), 2);
        ASSERT_EQ(answersFor(saved).size(), 1u);
        EXPECT_EQ(*answersFor(saved)[0].ret, (base::Value { { "status", true } }));
        ASSERT_EQ(library().savedAssets().size(), 1u);
        EXPECT_TRUE(library().savedAssets()[0].isMovie);
        // The extension was found from the contents, as the source is named just "movie".
        EXPECT_TRUE(library().savedAssets()[0].file.ends_with(".mp4"));

        // Another page closes while its movie reads wait: nothing answers it, nothing breaks.
        auto closing = std::make_shared<KIVTestPage>(widget);
        closing->setURL("file://" + folder.file("index.html"));
        auto closingKiv = closing->makeKiv();
        held.emplace();
        ASSERT_TRUE(held->holding());
        pickMovie();
        // This overload of call speaks for the given kiv object and page instead of the fixture's
        // own.
        call(closingKiv, closing, "getPicture", { { "mediaValue", "video" } });
        call(closingKiv, closing, "saveMediaToAlbum", { { "path", "fs://movie" } });
        clock.drain();
        // The page's kiv object is disposed and let go while both reads still wait, so their
        // results come back to an owner that is gone.
        closingKiv->dispose();
        closingKiv.reset();
        clock.drain();
        // Ending the hold lets the queue go on after the page has closed, which is the moment this
        // half of the test is about.
        held.reset();
        clock.drain();
        // Nothing may be left on the queue; otherwise the missing answers could simply be late
        // ones.
        EXPECT_EQ(media::MediaProbe::pending(), 0u);
        EXPECT_TRUE(closing->answers().empty());
        // The one asset is from the first half: the closed page's movie was not put into the
        // album.
        EXPECT_EQ(library().savedAssets().size(), 1u);
    }

    TEST_F(KIVPictureTest, CameraPictureIsSavedToTheNamedAlbum)
    {
        writeBytes(folder.file("capture.jpg"), jpegWithExif(120, 80));
        library().setNextPick(device::PickedMedia { false, folder.file("capture.jpg"), "", {} });
        auto answer
            = pick({ { "sourceType", "camera" }, { "saveToPhotoAlbum", true }, { "groupName", "Trips" } });
        ASSERT_TRUE(answer.ret);
        // pick looks at the answer to the page; this extra drain leaves time for an album save
        // that ends on a later turn.
        clock.drain();
        ASSERT_EQ(library().savedAssets().size(), 1u);
        // The picture is in the album named by groupName and in no other.
        EXPECT_EQ(library().savedAssets()[0].albums, std::vector<std::string> { "Trips" });
    }

    TEST_F(KIVPictureTest, SaveMediaToAlbum)
    {
        base::FileUtils::createDirectory(fsPath(""));
        // PNG bytes under a name without extension: the type must be found from the contents,
        // which the .png ending of the saved asset confirms below.
        writeBytes(fsPath("noext"), picture(20, 20)->pngData());
        int64_t missing = call("saveMediaToAlbum", base::Value::object());
        // No drain comes before this, so a missing path is answered within the call. The answer
        // has both a status of false and an error. Using at(0) makes a missing answer throw
        // instead of reading past the end.
        EXPECT_EQ(*answersFor(missing).at(0).ret, (base::Value { { "status", false } }));
        EXPECT_EQ(*answersFor(missing).at(0).err, (base::Value { { "msg", "param error" } }));

        int64_t saved = call("saveMediaToAlbum", { { "path", "fs://noext" }, { "groupName", "New album" } });
        clock.drain();
        EXPECT_EQ(*answersFor(saved).at(0).ret, (base::Value { { "status", true } }));
        ASSERT_EQ(library().savedAssets().size(), 1u);
        EXPECT_TRUE(library().savedAssets()[0].file.ends_with(".png"));
        // The library had no such album before; saving with an unknown groupName creates it.
        EXPECT_EQ(library().albums(), std::vector<std::string> { "New album" });
        EXPECT_EQ(library().savedAssets()[0].albums, std::vector<std::string> { "New album" });
        // The temporary copy with the extension is gone.
        for (const auto& entry : std::filesystem::directory_iterator(XQPathResolver::filePathInTmp("")))
            EXPECT_FALSE(entry.path().extension() == ".png") << entry.path();

        // An absolute path outside the widget's folders gets the same error as a missing path,
        // again within the call.
        int64_t outside = call("saveMediaToAlbum", { { "path", "/etc/hostname" } });
        EXPECT_EQ(*answersFor(outside).at(0).err, (base::Value { { "msg", "param error" } }));

        // Saving asks for PhotosAdd, a permission apart from the Photos one that getPicture needs.
        // Its refusal arrives on a later turn, hence the drain before the check.
        simulated().permissions().setState(device::Resource::PhotosAdd, device::PermissionState::Denied);
        int64_t refused = call("saveMediaToAlbum", { { "path", "fs://noext" } });
        clock.drain();
        EXPECT_EQ(*answersFor(refused).at(0).err,
            (base::Value { { "code", 4 }, { "msg", "photo library permission denied" } }));
    }

    TEST_F(KIVPictureTest, ScreenCaptureOfThePageView)
    {
        auto view = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, 100, 50 });
        view->setBackgroundColor(ui::Color { 1, 0, 0 });
        page->setScrollView(view);
        int64_t base64 = call("screenCapture", { { "destinationType", "base64" } });
        // The text is decoded whole: unlike the base64Data of getPicture, it has no
        // "data:image/jpg;base64," in front.
        auto bytes = dataFromBase64String(answersFor(base64).at(0).ret->value("base64Data", std::string()));
        ASSERT_TRUE(bytes);
        auto image = ui::Image::fromData(*bytes);
        ASSERT_TRUE(image);
        double scale = ui::Screen::main().scale();
        // The view is measured in points and the image in pixels, so at a scale of 2 the 100 by 50
        // view gives 200 by 100.
        EXPECT_EQ(image->pixelWidth(), int(100 * scale));
        EXPECT_EQ(image->pixelHeight(), int(50 * scale));
        // Limits in place of exactly 255 and 0 leave room for the small colour shifts of lossy
        // encoding.
        EXPECT_GT(image->pixel(10, 10).r, 200);
        EXPECT_LT(image->pixel(10, 10).g, 60);

        // With no destinationType the capture is written to a .jpg in the temporary folder and its
        // path is answered as savePath.
        int64_t file = call("screenCapture", base::Value::object());
        std::string path = answersFor(file).at(0).ret->value("savePath", std::string());
        EXPECT_TRUE(path.ends_with(".jpg"));
        EXPECT_EQ(path.rfind(XQPathResolver::filePathInTmp(""), 0), 0u);
        EXPECT_TRUE(ui::Image::fromFile(path, 1));

        // Not in a window: there is no screen to capture.
        int64_t screen = call("screenCapture", { { "region", "screen" } });
        EXPECT_EQ(*answersFor(screen).at(0).err, (base::Value { { "msg", "unknown error" } }));
    }

    TEST_F(KIVPictureTest, OpenVideoChecksItsAddress)
    {
        int64_t empty = call("openVideo", { { "url", "" } });
        // An empty address is a parameter error, while a path outside the widget's folders is
        // reported as a malformed address. Both are answered within the call.
        EXPECT_EQ(*answersFor(empty).at(0).err, (base::Value { { "msg", "param error" } }));
        int64_t outside = call("openVideo", { { "url", "/etc/movie.mp4" } });
        EXPECT_EQ(*answersFor(outside).at(0).err, (base::Value { { "msg", "url was malformed" } }));
    }

} // namespace
} // namespace mediaops
