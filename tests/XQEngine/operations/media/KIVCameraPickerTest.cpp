// getPicture through the image picker presented over the page's window in the element suites' key
// window: the camera taking its fixture picture, the preview of a library image confirmed or left
// for another choice, the picker's refusals; and the picker and the preview on their own (status
// bar, orientations, zoom, taps, an unreadable address).

#include "tests/XQEngine/operations/interface/InterfaceTestPage.h"
#include "tests/XQEngine/operations/media/PickedPictures.h"
#include "tests/platform/media/MediaClips.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/operations/XQCameraPicker.h"
#include "XQEngine/operations/XQImagePickerPreviewController.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAssetsLibrary.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TouchScript.h"

#include <filesystem>

namespace interfaceops {
namespace {

    using mediatest::picture;
    using mediatest::readBytes;
    using mediatest::writeBytes;

    // One device shared by the whole process. What a test sets on it would outlive the test, hence
    // the resets before and after each one.
    device::SimulatedDevice& simulated()
    {
        return device::SimulatedDevice::shared();
    }
    device::PhotoLibrary& library()
    {
        return simulated().photoLibrary();
    }

    class KIVCameraPickerTest : public InterfaceTest {
    protected:
        KIVCameraPickerTest()
        {
            // The folder is set after the reset, so that the reset cannot undo it. Saved photos
            // then land in the test's temporary folder.
            simulated().reset();
            library().setStorageFolder(folder.file("saved-photos"));
        }
        ~KIVCameraPickerTest() override
        {
            // A test that stopped at a failed assertion may leave the picker up. It is dismissed
            // first, then the clock runs out the remaining work, and the device is reset last,
            // when nothing uses it any more.
            if (controller->presentedViewController())
                controller->dismissViewController(false);
            clock.drain();
            simulated().reset();
        }

        // Invokes the operation by its method name, as a page's call would arrive, and returns the
        // id under which answersFor finds the replies.
        int64_t callGetPicture(base::Value param)
        {
            auto context = this->context("getPicture", std::move(param));
            int64_t cbId = context->cbId(); // a final answer clears it
            XQRuntime::invokeMethod(*kiv, "jsmethod_getPicture:", XQValue(context));
            return cbId;
        }
        // Copies the answers of one call in the order they came. The log holds those of earlier
        // calls too, which matters to the tests that loop over cases.
        std::vector<Answer> answersFor(int64_t cbId) const
        {
            std::vector<Answer> found;
            for (const Answer& answer : answers()) {
                if (answer.cbId == cbId)
                    found.push_back(answer);
            }
            return found;
        }
        // Null when nothing is presented or when the presented controller is of another type.
        std::shared_ptr<XQCameraPicker> shownPicker() const
        {
            return std::dynamic_pointer_cast<XQCameraPicker>(controller->presentedViewController());
        }
        // The preview counts as shown just while it is on top of the picker's stack; with the list
        // on top this is null.
        std::shared_ptr<XQImagePickerPreviewController> shownPreview() const
        {
            auto picker = shownPicker();
            return picker
                ? std::dynamic_pointer_cast<XQImagePickerPreviewController>(picker->topViewController())
                : nullptr;
        }
        // The qualified name is needed: inside the class a plain libraryItem would find this
        // method and hide the helper.
        device::PickedMedia libraryItem(const std::string& name, const std::vector<uint8_t>& bytes)
        {
            return mediatest::libraryItem(folder.file(name), bytes);
        }
        // The one final answer of a call, with a picture under "cache://getPicture".
        std::shared_ptr<ui::Image> pictureOf(int64_t cbId, std::string* path = nullptr)
        {
            // Null tells the caller to stop, while the EXPECT has already recorded why. The
            // optional path receives the address of the file behind the image.
            auto found = answersFor(cbId);
            EXPECT_EQ(found.size(), 1u);
            if (found.size() != 1 || !found[0].ret)
                return nullptr;
            EXPECT_TRUE(found[0].final);
            std::string data = found[0].ret->value("data", std::string());
            // The answer is a file path, and its folder must be the one the cache address resolves
            // to.
            EXPECT_EQ(std::filesystem::path(data).parent_path().string(),
                *XQPathResolver::getPathWithXQSchemeURL("cache://getPicture"));
            if (path)
                *path = data;
            // Loaded at scale 1 from the answered file, so the tests measure what was written to
            // disk and not the source picture.
            return ui::Image::fromFile(data, 1);
        }
        // Real touches reach the toolkit's views at once; transitions and answers need the clock.
        void settleAll()
        {
            // Settles on both sides of the drain: pending work may start a transition, the clock
            // finishes it, and its completion may post more work.
            settle();
            clock.drain();
            settle();
        }

        // Declared last, these two outlive the destructor's body, so the files are still there
        // while the picker is dismissed and the clock drains.
        xqtest::SandboxScope sandbox;
        xqtest::TemporaryDirectory folder;
    };

    TEST_F(KIVCameraPickerTest, CameraFixtureThroughThePresentedPicker)
    {
        // With this off the application's own setters govern the status bar, which is the state
        // that the picker has to change and put back.
        ui::ViewController::setViewControllerBasedStatusBarAppearance(false);
        auto& application = ui::Application::shared();
        application.setStatusBarStyle(ui::StatusBarStyle::DarkContent);
        std::string shot = folder.file("camera.jpg");
        writeBytes(shot, picture(640, 480)->jpegData(0.9));
        simulated().camera().setPictureFile(shot);
        // Holds the pick back until finishPending, so that the presented picker can be examined
        // before it answers.
        library().setHoldsAnswers(true);
        // An empty item carries no file of its own; the picture comes from the camera's fixture
        // file set above.
        library().setNextPick(device::PickedMedia {}); // the shutter

        // With base64 the answer carries the encoded picture besides the path to the file.
        int64_t cbId = callGetPicture({ { "sourceType", "camera" }, { "destinationType", "base64" },
            { "direction", "front" }, { "videoQuality", "high" } });
        settle();
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
        EXPECT_EQ(picker->sourceType(), device::PickerSource::Camera);
        EXPECT_TRUE(picker->cameraDeviceFront());
        EXPECT_EQ(picker->videoQuality(), XQCameraPicker::VideoQuality::High);
        EXPECT_EQ(picker->returnType(), 0);
        // The picker reports the bar as it was before it came up, visible with dark content, while
        // the application's bar is by now hidden. The checks after the dismissal find the
        // application back at these values.
        EXPECT_FALSE(picker->isStatusBarHidden());
        EXPECT_EQ(picker->statusBarStyle(), ui::StatusBarStyle::DarkContent);
        EXPECT_TRUE(picker->isNavigationBarHidden());
        EXPECT_TRUE(application.isStatusBarHidden()) << "hidden once the camera shows";
        ASSERT_EQ(library().pickerRequests().size(), 1u);
        EXPECT_TRUE(library().pickerRequests()[0].frontCamera);
        EXPECT_TRUE(answersFor(cbId).empty());

        library().finishPending();
        settleAll();
        std::string path;
        auto image = pictureOf(cbId, &path);
        ASSERT_TRUE(image);
        EXPECT_TRUE(path.ends_with(".jpg"));
        EXPECT_EQ(image->pixelWidth(), 640);
        EXPECT_EQ(image->pixelHeight(), 480);
        std::string prefix = "data:image/jpg;base64,";
        std::string base64 = answersFor(cbId)[0].ret->value("base64Data", std::string());
        // Searching backwards from position 0 can match just at the start, so this is a test for
        // the prefix.
        ASSERT_EQ(base64.rfind(prefix, 0), 0u);
        // Decoding the text after the prefix must give the very bytes of the answered file, so
        // both forms hold the same picture.
        EXPECT_EQ(*dataFromBase64String(base64.substr(prefix.size())), readBytes(path));
        EXPECT_FALSE(controller->presentedViewController()) << "the picker is dismissed";
        EXPECT_FALSE(application.isStatusBarHidden());
        EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::DarkContent);
        EXPECT_TRUE(library().previews().empty());
    }

    TEST_F(KIVCameraPickerTest, CameraVideoCaptureTakesTheFixtureMovie)
    {
        std::string movie = folder.file("capture.avi");
        ASSERT_TRUE(mediatest::runPipeline(
            "videotestsrc num-buffers=35 ! video/x-raw,width=64,height=48,framerate=10/1"
            " ! jpegenc ! avimux ! filesink location=\""
            + movie + "\""));
        simulated().camera().setMovieFile(movie);
        library().setNextPick(device::PickedMedia {});
        int64_t cbId = callGetPicture({ { "sourceType", "camera" }, { "mediaValue", "video" } });
        settleAll();
        // The movie is copied and read on the media probe queue.
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !answersFor(cbId).empty(); }, 60));
        // Settles once more, so that a second answer, if one came, would be in the log before the
        // count is checked.
        settleAll();
        auto found = answersFor(cbId);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_TRUE(found[0].ret);
        // Compared byte for byte: the movie reaches the page as it was captured, not encoded anew.
        EXPECT_EQ(readBytes(found[0].ret->value("data", std::string())), readBytes(movie));
        // 35 frames at 10 a second last 3.5 seconds, answered as 3 whole seconds. The default of
        // -1 makes a missing duration fail.
        EXPECT_EQ(found[0].ret->value("duration", -1), 3);
        EXPECT_TRUE(library().pickerRequests().at(0).videoCapture);
    }

    TEST_F(KIVCameraPickerTest, PreviewConfirmedWithDone)
    {
        // Two answers are held in this test and released one by one: first the pick on the list,
        // then Done on the preview.
        library().setHoldsAnswers(true);
        library().setNextPick(libraryItem("wide.jpg", picture(800, 600)->jpegData(0.9)));
        // A width alone is given, so the height follows the picture's ratio: 800 by 600 becomes
        // 200 by 150.
        int64_t cbId = callGetPicture({ { "preview", true }, { "targetWidth", 200 } });
        settle();
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        EXPECT_FALSE(picker->isNavigationBarHidden());
        EXPECT_EQ(picker->topViewController()->title(), "Photos");
        library().finishPending(); // the pick
        settleAll();

        auto preview = shownPreview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->assetURL(), "file://" + folder.file("wide.jpg"));
        ASSERT_EQ(library().previews().size(), 1u);
        EXPECT_EQ(library().previews()[0], preview->assetURL());
        ASSERT_TRUE(preview->imageView());
        double width = ui::Screen::main().bounds().width();
        // The picture fills the screen's width and keeps its ratio; on a screen 400 points wide it
        // would be 300 high. The width is a double, so the division does not truncate.
        EXPECT_EQ(preview->imageView()->frame().size, (ui::Size { width, width * 600 / 800 }));
        EXPECT_EQ(preview->imageView()->center(), preview->scrollView()->center());
        EXPECT_EQ(preview->scrollView()->maximumZoomScale(), 3);
        EXPECT_FALSE(picker->isNavigationBarHidden());
        // Swiping back from the edge is off while the preview is on top; the preview's own test
        // below finds it on again after a pop.
        EXPECT_FALSE(picker->interactivePopGestureRecognizer()->isEnabled());
        ASSERT_TRUE(preview->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(preview->navigationItem()->rightBarButtonItem()->title(), "Done");
        EXPECT_TRUE(answersFor(cbId).empty()) << "waits for Done";

        // The render is there to be looked at; the test itself checks just that it was written.
        std::string render = renderPath("camera-picker-preview");
        ASSERT_TRUE(ui::Renderer::writePNG(*window, render));
        EXPECT_TRUE(std::filesystem::exists(render));

        library().finishPending(); // Done
        settleAll();
        auto image = pictureOf(cbId);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 200);
        EXPECT_EQ(image->pixelHeight(), 150);
        EXPECT_FALSE(controller->presentedViewController());
    }

    TEST_F(KIVCameraPickerTest, BackFromThePreviewChoosesAgainOrCancels)
    {
        // An empty second pick means that the user cancels on the list after coming back, and an
        // empty width that a cancellation is expected as the answer.
        struct Case {
            const char* name;
            std::optional<device::PickedMedia> second;
            std::optional<int> width; // of the answered picture; none: cancelled
        };
        // The whole list is built before the first round, so both pictures are made ahead of the
        // reset below. That reset clears the device's queues but leaves the files in the test's
        // folder alone.
        for (const Case& c : {
                 Case { "another picture", libraryItem("second.png", picture(90, 30)->pngData()), 90 },
                 Case { "cancel on the list", std::nullopt, std::nullopt },
             }) {
            SCOPED_TRACE(c.name);
            simulated().reset();
            // The log of answers grows over the cases, so the check is on one more than before,
            // not on a total.
            size_t before = answers().size();
            // The script of the user's steps: pick the first picture, go back from its preview,
            // then pick again or cancel. No answer is queued for a second preview, and the first
            // case shows that it is then confirmed.
            library().queuePick(libraryItem("first.jpg", picture(40, 40)->jpegData(0.9)));
            library().queuePick(c.second);
            library().queuePreviewAnswer(device::PreviewAnswer::Back);
            int64_t cbId = callGetPicture({ { "preview", true } });
            // Each step opens the next: the pick shows the preview, Back shows the list, and the
            // second choice may show another preview. One round of settling is not enough for the
            // whole chain.
            for (int i = 0; i < 4; ++i)
                settleAll();
            EXPECT_EQ(answers().size(), before + 1);
            auto found = answersFor(cbId);
            ASSERT_EQ(found.size(), 1u);
            if (c.width) {
                // Both pictures were previewed, in the order of the picks, and just the second is
                // answered.
                ASSERT_EQ(library().previews().size(), 2u);
                EXPECT_EQ(library().previews()[0], "file://" + folder.file("first.jpg"));
                EXPECT_EQ(library().previews()[1], "file://" + folder.file("second.png"));
                auto image = pictureOf(cbId);
                ASSERT_TRUE(image);
                EXPECT_EQ(image->pixelWidth(), *c.width);
            } else {
                // The cancelled call still had its first preview, but the list was left before
                // another could open.
                EXPECT_EQ(library().previews().size(), 1u);
                ASSERT_TRUE(found[0].err);
                EXPECT_EQ(*found[0].err, (base::Value { { "msg", "user canceled" } }));
            }
            EXPECT_FALSE(controller->presentedViewController());
        }
    }

    TEST_F(KIVCameraPickerTest, NoPreviewForGifsCameraShotsOrEditing)
    {
        // A real GIF from the fixtures; the assertion keeps an unreadable file from turning this
        // into a test of empty data.
        auto gif = readBytes(std::string(XQ_FIXTURES_DIR) + "/images/three.gif");
        ASSERT_FALSE(gif.empty());
        std::string shot = folder.file("shot.jpg");
        writeBytes(shot, picture(20, 20)->jpegData(0.9));
        struct Case {
            const char* name;
            device::PickedMedia pick;
            base::Value param;
        };
        // Each case asks for a preview and has one reason not to get it: the file is a GIF, the
        // source is the camera, or editing was requested.
        for (const Case& c : {
                 Case { "gif", libraryItem("anim.gif", gif), { { "preview", true } } },
                 Case { "camera", device::PickedMedia { false, shot, "", {} },
                     { { "preview", true }, { "sourceType", "camera" } } },
                 Case { "editing", libraryItem("edit.jpg", picture(20, 20)->jpegData(0.9)),
                     { { "preview", true }, { "allowEdit", true } } },
             }) {
            SCOPED_TRACE(c.name);
            simulated().reset();
            library().setNextPick(c.pick);
            int64_t cbId = callGetPicture(c.param);
            settleAll();
            EXPECT_EQ(answersFor(cbId).size(), 1u);
            // Reads through at, so that a missing answer throws and fails the test instead of
            // reading past the end of an empty list.
            EXPECT_TRUE(answersFor(cbId).at(0).ret);
            EXPECT_TRUE(library().previews().empty());
            EXPECT_FALSE(controller->presentedViewController());
        }
    }

    TEST_F(KIVCameraPickerTest, RefusalsAnswerWithoutAPicker)
    {
        // The setup is a function and not a value, because it has to run after the reset of its
        // own round.
        struct Case {
            const char* name;
            std::function<void()> setUp;
            base::Value param;
            base::Value error;
        };
        // The first case writes "Camera" with a capital and still gets the camera's refusal, so
        // the source is recognised in that spelling too.
        for (const Case& c : {
                 Case { "no camera", [] { simulated().camera().setAvailable(false); },
                     { { "sourceType", "Camera" } }, { { "msg", "no camera available" } } },
                 Case { "no album", [] { library().setAlbumAvailable(false); }, { { "sourceType", "album" } },
                     { { "msg", "no album available" } } },
                 Case { "camera denied",
                     [] {
                         simulated().permissions().setState(
                             device::Resource::Camera, device::PermissionState::Denied);
                     },
                     { { "sourceType", "camera" } },
                     { { "code", 4 }, { "msg", "camera permission denied" } } },
                 Case { "library denied",
                     [] {
                         simulated().permissions().setState(
                             device::Resource::Photos, device::PermissionState::Denied);
                     },
                     base::Value::object(), { { "code", 4 }, { "msg", "photo library permission denied" } } },
                 Case { "cancelled", [] { library().setNextPick(std::nullopt); }, base::Value::object(),
                     { { "msg", "user canceled" } } },
             }) {
            SCOPED_TRACE(c.name);
            simulated().reset();
            // Comes after the reset, which would otherwise put the refused permission or missing
            // source back to normal.
            c.setUp();
            int64_t cbId = callGetPicture(c.param);
            settleAll();
            auto found = answersFor(cbId);
            ASSERT_EQ(found.size(), 1u);
            ASSERT_TRUE(found[0].err);
            // The whole error object is compared: denied permissions carry code 4, the other
            // refusals a message without a code.
            EXPECT_EQ(*found[0].err, c.error);
            EXPECT_TRUE(found[0].final);
            EXPECT_FALSE(controller->presentedViewController());
        }
        // The bound is one and not zero because the cancelled case does present a picker.
        EXPECT_TRUE(library().pickerRequests().size() <= 1u) << "refusals present no picker";
    }

    TEST_F(KIVCameraPickerTest, CancelItemOfTheListAnswersOnce)
    {
        // The pick is held back so that the cancel item can be used while the device's answer is
        // still due.
        library().setHoldsAnswers(true);
        library().setNextPick(libraryItem("kept.jpg", picture(20, 20)->jpegData(0.9)));
        int64_t cbId = callGetPicture(base::Value::object());
        settle();
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        // The list's right bar item is the cancel item; on the preview the same place holds Done.
        auto cancel = picker->topViewController()->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(cancel);
        EXPECT_TRUE(cancel->trigger());
        settle();
        // The call was already answered by the cancel item, so this late pick must not add a
        // second answer or replace the first.
        library().finishPending(); // the user's pick, too late
        settleAll();
        auto found = answersFor(cbId);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(*found[0].err, (base::Value { { "msg", "user canceled" } }));
        EXPECT_FALSE(controller->presentedViewController());
    }

    TEST_F(KIVCameraPickerTest, SecondCallIsAnsweredByThePickerStillShown)
    {
        library().setHoldsAnswers(true);
        library().setNextPick(libraryItem("one.jpg", picture(30, 20)->jpegData(0.9)));
        int64_t first = callGetPicture(base::Value::object());
        settle();
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        // Asks for another width while the first picker is still up, to tell whose options the
        // answer follows.
        int64_t second = callGetPicture({ { "targetWidth", 15 } });
        settle();
        // No second picker is presented and the device got one request: the call attaches itself
        // to the picker already shown.
        EXPECT_EQ(shownPicker(), picker);
        EXPECT_EQ(library().pickerRequests().size(), 1u);
        library().finishPending();
        settleAll();
        // The picker answers the latest call, so the first one gets nothing.
        EXPECT_TRUE(answersFor(first).empty());
        auto image = pictureOf(second);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 30) << "the shown picker's options";
        EXPECT_FALSE(controller->presentedViewController());
    }

    // The picker and the preview without the operation.
    class CameraPickerViewsTest : public elementtest::ElementTest {
    protected:
        // These tests share the same device as the ones above, so they start and end with a reset
        // too.
        CameraPickerViewsTest() { simulated().reset(); }
        ~CameraPickerViewsTest() override { simulated().reset(); }

        // The preview of `address` on a navigation stack that is the key window's root.
        std::shared_ptr<XQImagePickerPreviewController> showPreview(const std::string& address)
        {
            // A root below the preview gives the stack something to pop back to. The bar starts
            // hidden so that the tests can see the preview show it and put it back.
            auto list = ui::ViewController::create();
            navigation = ui::NavigationController::create(list);
            navigation->setNavigationBarHidden(true);
            window->setRootViewController(navigation);
            auto preview = std::make_shared<XQImagePickerPreviewController>();
            // Address and completion are set before the push, as pushing brings up the view that
            // needs them.
            preview->setAssetURL(address);
            // Counts the calls of Done in the fixture, so a test can check both that it came once
            // and that it did not come at all.
            preview->setCompletion([this] { ++done; });
            navigation->pushViewController(preview, true);
            // One second on the test clock lets the animated push finish, so that the tests see
            // the preview at rest.
            clock.advance(1);
            return preview;
        }

        xqtest::SandboxScope sandbox;
        xqtest::TemporaryDirectory folder;
        std::shared_ptr<ui::NavigationController> navigation;
        int done = 0;
    };

    TEST_F(CameraPickerViewsTest, StatusBarAndOrientations)
    {
        auto& application = ui::Application::shared();
        // Landscape is chosen so that a picker fixed to portrait can be told from one that follows
        // the current orientation.
        application.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
        struct Case {
            const char* name;
            ui::InterfaceIdiom idiom;
            device::PickerSource source;
            unsigned orientations;
            bool hidden;
            ui::StatusBarStyle style;
        };
        // The phone's camera stays in portrait, whereas the phone's library and the tablet's
        // camera take the current orientation. The status bar depends on the source alone: hidden
        // with light content for the camera, shown in the default style for the library.
        for (const Case& c : {
                 Case { "phone camera", ui::InterfaceIdiom::Phone, device::PickerSource::Camera,
                     ui::InterfaceOrientationMaskPortrait, true, ui::StatusBarStyle::LightContent },
                 Case { "phone library", ui::InterfaceIdiom::Phone, device::PickerSource::PhotoLibrary,
                     ui::InterfaceOrientationMaskLandscapeLeft, false, ui::StatusBarStyle::Default },
                 Case { "tablet camera", ui::InterfaceIdiom::Pad, device::PickerSource::Camera,
                     ui::InterfaceOrientationMaskLandscapeLeft, true, ui::StatusBarStyle::LightContent },
             }) {
            SCOPED_TRACE(c.name);
            // Begins from a fresh default each round and changes just the idiom, then sets it
            // before the picker is created.
            ui::DeviceProfile profile = ui::DeviceProfile::defaultProfile();
            profile.idiom = c.idiom;
            ui::Screen::main().setProfile(profile);
            auto picker = XQCameraPicker::create();
            picker->setSourceType(c.source);
            EXPECT_TRUE(picker->shouldAutorotate());
            EXPECT_EQ(picker->supportedInterfaceOrientations(), c.orientations);
            EXPECT_EQ(picker->prefersStatusBarHidden(), c.hidden);
            EXPECT_EQ(picker->preferredStatusBarStyle(), c.style);
            // Zero by zero stands for no target size.
            EXPECT_EQ(picker->targetSize(), (ui::Size { 0, 0 })) << "keeps the picked size";
        }
    }

    TEST_F(CameraPickerViewsTest, UnreadableAssetGivesABlackPreviewWithDone)
    {
        // The address has the library's form but names an asset that does not exist, so no picture
        // can be loaded. The preview must still come up and offer Done.
        auto preview = showPreview("assets-library://asset/asset.JPG?id=missing&ext=JPG");
        EXPECT_EQ(navigation->topViewController(), preview);
        EXPECT_FALSE(preview->imageView());
        EXPECT_EQ(preview->view()->backgroundColor(), ui::Color::black());
        EXPECT_FALSE(navigation->isNavigationBarHidden()) << "shown over the preview";
        auto item = preview->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item);
        // Done calls the completion once and leaves the stack as it is; what happens to the
        // preview then is up to the owner.
        EXPECT_TRUE(item->trigger());
        EXPECT_EQ(done, 1);
        EXPECT_EQ(navigation->topViewController(), preview) << "Done does not pop";

        // Popping restores what the preview changed: the bar is hidden again, as it was before the
        // push, and the swipe back is enabled.
        navigation->popViewController(false);
        EXPECT_TRUE(navigation->isNavigationBarHidden()) << "back as it was";
        EXPECT_TRUE(navigation->interactivePopGestureRecognizer()->isEnabled());
    }

    TEST_F(CameraPickerViewsTest, LibraryAddressShowsItsPicture)
    {
        std::string folderPath = XQAssetsLibrary::folderPath();
        // The sandbox may not have the library's folder yet, and the picture is written straight
        // into it.
        base::FileUtils::createDirectory(folderPath);
        ASSERT_TRUE(picture(100, 200)->writePNG(base::FileUtils::joinPath(folderPath, "tall.png")));
        // Goes through the library's own address and not a file path, so the preview has to
        // resolve it back to the file.
        auto preview = showPreview(XQAssetsLibrary::addressForFileName("tall.png"));
        ASSERT_TRUE(preview->imageView());
        double width = ui::Screen::main().bounds().width();
        // 100 by 200 scaled to the screen's width is twice as high as it is wide.
        EXPECT_EQ(preview->imageView()->frame().size, (ui::Size { width, width * 2 }));
        EXPECT_TRUE(preview->imageView()->image());
    }

    TEST_F(CameraPickerViewsTest, DoubleTapZoomsAndSingleTapTogglesTheBars)
    {
        std::string file = folder.file("wide.png");
        ASSERT_TRUE(picture(400, 300)->writePNG(file));
        auto preview = showPreview("file://" + file);
        ASSERT_TRUE(preview->imageView());
        auto& application = ui::Application::shared();
        ui::TouchScript touches(window);

        // Two taps at one spot zoom in to 2 and hide both bars. The clock must advance before the
        // scale is read.
        touches.tap(ui::TouchScript::centerOf(*preview->imageView()), 2);
        clock.advance(1);
        EXPECT_EQ(preview->scrollView()->zoomScale(), 2);
        EXPECT_TRUE(preview->didScale());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        EXPECT_TRUE(application.isStatusBarHidden());
        // Wider than the screen, lower than it: centred across at the content's middle, down at
        // the screen's.
        double width = ui::Screen::main().bounds().width();
        // At scale 2 the content is twice the screen's width, so its middle lies at one full
        // width. The picture's height is then 0.75 times 2, or 1.5 widths.
        EXPECT_DOUBLE_EQ(preview->imageView()->center().x, width);
        EXPECT_DOUBLE_EQ(preview->imageView()->center().y, preview->scrollView()->center().y);

        // The centre is worked out again, since the zoom has moved and enlarged the image view. A
        // second double tap returns to 1 and clears didScale.
        touches.tap(ui::TouchScript::centerOf(*preview->imageView()), 2);
        clock.advance(1);
        EXPECT_EQ(preview->scrollView()->zoomScale(), 1);
        EXPECT_FALSE(preview->didScale());

        // The bars are still hidden from the zoom, so the first single tap shows them and the next
        // hides them again.
        touches.tap(ui::TouchScript::centerOf(*preview->imageView()));
        clock.advance(1);
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_FALSE(application.isStatusBarHidden());
        touches.tap(ui::TouchScript::centerOf(*preview->imageView()));
        clock.advance(1);
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        EXPECT_TRUE(application.isStatusBarHidden());
        // None of the taps may count as Done.
        EXPECT_EQ(done, 0);
    }

} // namespace
} // namespace interfaceops
