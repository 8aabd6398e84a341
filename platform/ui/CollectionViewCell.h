#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

class CollectionView;
class CollectionViewLayoutAttributes;

// A view that a collection view places from its layout's attributes and recycles by reuse
// identifier: the base of its cells and of its supplementary views (section headers and footers).
// The collection view creates it from the class or factory registered for the identifier, so
// the identifier is set by the collection view, not by the view.
class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(const Rect& frame = {});

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

    // Called when the collection view hands the view out again through a dequeue.
    virtual void prepareForReuse() { }
    // Called with the attributes the view is placed by, after its frame is set from them.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes&) { }

private:
    friend class CollectionView;
    std::string m_reuseIdentifier;
};

// One item of a collection view: a reusable view with a content view that fills it, where the
// item's own views go.
class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const Rect& frame = {});
    static std::shared_ptr<CollectionViewCell> create(const Rect& frame = {})
    {
        return std::make_shared<CollectionViewCell>(frame);
    }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    // The content view is put into the cell once the cell is owned (not in its constructor).
    void attachContentView();

    std::shared_ptr<View> m_contentView;
};

} // namespace ui
