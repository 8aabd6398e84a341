#pragma once

#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

class QNTImageView;
namespace ui {
class Image;
}

// "img" and "image": one image from a file, an engine path, a remote URL (through the image
// cache), a "data:image/" URL with Base64 content or a photo-library asset, shown in one of
// thirteen modes ("widthFix": the height follows the width through the image's aspect ratio),
// with a placeholder; reports "load" {width, height} and "error" {errMsg}.
class QNTImageComponent : public QNTComponent {
public:
    QNTImageComponent();

    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<QNTImageView>& imageView() const { return m_imageView; }
    // What the image view shows now (the canvas draws it).
    std::shared_ptr<ui::Image> getImage() const;
    bool widthFix() const { return m_widthFix; }

    void handleImage(
        const std::shared_ptr<ui::Image>& image, const std::optional<std::string>& error, bool finished);

private:
    void loadSource(const std::string& source);
    void applyWidthFix();

    std::shared_ptr<QNTImageView> m_imageView;
    std::optional<std::string> m_placeholder;
    bool m_widthFix { false };
    bool m_photoAlbum { false };
    ui::Size m_preImageSize;
};
