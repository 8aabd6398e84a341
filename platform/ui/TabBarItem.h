#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;

// What a tab bar shows for one controller: title, images and a badge.
class TabBarItem : public std::enable_shared_from_this<TabBarItem> {
public:
    static std::shared_ptr<TabBarItem> create(
        std::string title = {}, std::shared_ptr<Image> image = {}, std::shared_ptr<Image> selectedImage = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    // Null: the image, tinted.
    const std::shared_ptr<Image>& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(std::shared_ptr<Image> image);
    // None: no badge.
    const std::optional<std::string>& badgeValue() const { return m_badge; }
    void setBadgeValue(std::optional<std::string> badge);
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The bar showing the item listens here for changes of what it shows.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed() const;

    std::string m_title;
    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_selectedImage;
    std::optional<std::string> m_badge;
    int64_t m_tag = 0;
    bool m_enabled = true;
    std::function<void()> m_changeHandler;
};

} // namespace ui
