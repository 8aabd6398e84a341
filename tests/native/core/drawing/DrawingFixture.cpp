/*
 * Builds a view with its background layer for the drawing tests, renders it, and writes PNG files
 * into one directory of the build tree. A test makes the box, styles its layer and then renders
 * it. Files are named by the caller, so two uses of one name share a file.
 */
#include "tests/native/core/drawing/DrawingFixture.h"

#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <filesystem>

namespace xqtest {

namespace {

    std::string outputPath(const std::string& name)
    {
        auto directory = std::filesystem::path(XQ_BINARY_DIR) / "test-output" / "native-drawing";
        std::filesystem::create_directories(directory);
        return (directory / (name + ".png")).string();
    }

} // namespace

DrawnBox makeDrawnBox(double width, double height)
{
    DrawnBox box;
    box.host = std::make_shared<DrawingHost>();
    box.view = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    // The host finds the view through this pointer, so it is set before the layer receives the
    // host.
    box.host->hostView = box.view;
    box.layer = QNTBackgroundLayer::create(box.host);
    box.layer->setContentsScale(1);
    box.layer->applyBackgroundAttachment(std::nullopt);
    box.layer->setLayerFrame(box.view->bounds());
    return box;
}

std::shared_ptr<ui::Image> renderBox(const DrawnBox& box, const std::string& name)
{
    box.layer->displayIfNeeded();
    auto image = ui::Renderer::render(*box.view, 1);
    if (image)
        image->writePNG(outputPath(name));
    return image;
}

std::string writeSolidPNG(const std::string& name, int width, int height, const ui::Color& color)
{
    auto image = ui::Image::create(width, height, 1);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold drawing back; flushing completes it before the surface's pixels are read for
    // the file.
    cairo_surface_flush(image->cairoSurface());
    std::string path = outputPath(name);
    image->writePNG(path);
    return path;
}

} // namespace xqtest
