#pragma once

#include <memory>
#include <string>

class QNTBaseComponent;
class QNTPageContext;
namespace ui {
class Image;
}

// An image source for drawImage and image bitmaps: what it shows now, or null.
class QNTImageProvider {
public:
    virtual ~QNTImageProvider() = default;
    virtual std::shared_ptr<ui::Image> getImage() const = 0;
};

// The image of the page's component or script object with that ref: a canvas, an image bitmap,
// an image component; null for an unknown ref, another kind of component or no image yet.
std::shared_ptr<ui::Image> QNTImageForRef(const std::shared_ptr<QNTPageContext>& pageContext, const std::string& ref);
