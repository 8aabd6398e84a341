/*
 * Builds the sheet's panel and toolbar on demand, slides the panel up over a host view and takes
 * it away again. Showing attaches the sheet and starts the slide; from then on layout works out
 * the same resting frame from the current size. Both buttons run their handler first and then end
 * in the same removal, guarded by one closing flag. The handlers are read when a button is
 * pressed, and an unset one is skipped.
 */
#include "native/components/lists/QNTPickerContainerView.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

QNTPickerContainerView::QNTPickerContainerView(const ui::Rect& frame)
    : ui::View(frame)
{
}

const std::shared_ptr<ui::View>& QNTPickerContainerView::contentView()
{
    if (!m_contentView) {
        m_contentView = ui::View::create();
        m_contentView->setBackgroundColor(ui::Color::systemBackground());
        addSubview(m_contentView);
    }
    return m_contentView;
}

const std::shared_ptr<ui::Toolbar>& QNTPickerContainerView::toolbar()
{
    if (!m_toolbar) {
        m_toolbar = ui::Toolbar::create(ui::Rect(0, 0, bounds().width(), toolbarHeight));
        m_toolbar->setTintColor(ui::Color::label());
        // The sheet owns the toolbar and its items, so their handlers hold the sheet weakly; a
        // strong pointer would form a cycle and keep it alive for good.
        std::weak_ptr<QNTPickerContainerView> weakSelf = sharedAs<QNTPickerContainerView>();
        auto cancel = ui::Toolbar::systemCancelItem([weakSelf](ui::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->cancelAction();
        });
        auto done = ui::Toolbar::systemDoneItem([weakSelf](ui::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->doneAction();
        });
        m_toolbar->setItems({ ui::Toolbar::fixedSpace(10), ui::Toolbar::button(cancel),
            ui::Toolbar::flexibleSpace(), ui::Toolbar::button(done), ui::Toolbar::fixedSpace(10) });
        contentView()->addSubview(m_toolbar);
    }
    return m_toolbar;
}

void QNTPickerContainerView::setPickerView(std::shared_ptr<ui::View> pickerView)
{
    if (m_pickerView && m_pickerView != pickerView)
        m_pickerView->removeFromSuperview();
    m_pickerView = std::move(pickerView);
    if (m_pickerView)
        contentView()->addSubview(m_pickerView);
    setNeedsLayout();
}

void QNTPickerContainerView::showInViewController(ui::ViewController& viewController)
{
    // Also keeps a second pan recogniser from being added and the slide from starting again.
    if (superview())
        return;
    std::weak_ptr<QNTPickerContainerView> weakSelf = sharedAs<QNTPickerContainerView>();
    addGestureRecognizer(ui::PanGestureRecognizer::create([weakSelf](ui::PanGestureRecognizer&) {
        if (auto self = weakSelf.lock())
            self->defaultGesture();
    }));
    const auto& host = viewController.view();
    ui::Rect hostBounds = host->bounds();
    setFrame(ui::Rect(0, 0, hostBounds.width(), hostBounds.height()));
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setBackgroundColor(ui::Color(0, 0, 0, 0));
    toolbar();
    host->addSubview(shared());
    double bottomGuide = viewController.bottomLayoutGuide()->layoutFrame().height();
    auto panel = contentView();
    // The panel starts just below the visible area: with a host 800 high and a bottom guide of 34
    // it is 294 high (34 + 44 + 216) at y 800, and the animation lifts it by its own height to
    // 506.
    panel->setFrame(ui::Rect(
        0, hostBounds.height(), hostBounds.width(), bottomGuide + toolbarHeight + pickerHeight));
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    ui::View::animate(animationDuration, 0, options, [this, panel] {
        setBackgroundColor(ui::Color(0, 0, 0, 0.4));
        ui::Rect frame = panel->frame();
        panel->setFrame(ui::Rect(frame.x(), frame.y() - frame.height(), frame.width(), frame.height()));
    });
}

void QNTPickerContainerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Size size = bounds().size;
    // Has to agree with the end of the opening slide, or the panel would jump at the next layout.
    double height = safeAreaInsets().bottom + toolbarHeight + pickerHeight;
    auto panel = contentView();
    if (!m_closing)
        panel->setFrame(ui::Rect(0, size.height - height, size.width, height));
    toolbar()->setFrame(ui::Rect(0, 0, size.width, toolbarHeight));
    if (m_pickerView)
        m_pickerView->setFrame(ui::Rect(0, toolbarHeight, size.width, pickerHeight));
}

void QNTPickerContainerView::cancelAction()
{
    if (m_closing)
        return;
    if (m_cancelBlock)
        m_cancelBlock();
    removeView();
}

void QNTPickerContainerView::doneAction()
{
    if (m_closing)
        return;
    // Runs before the removal, while the picker view is still in the panel, so the handler can
    // read the wheel's choice.
    if (m_doneBlock)
        m_doneBlock(m_pickerView);
    removeView();
}

void QNTPickerContainerView::removeView()
{
    if (m_closing)
        return;
    // Nothing in this class sets it back, so a sheet serves one showing.
    m_closing = true;
    // The completion below holds this pointer, so the sheet outlives its host's reference until
    // the slide is over; the bare this in the first block relies on that.
    auto self = sharedAs<QNTPickerContainerView>();
    auto panel = contentView();
    ui::View::animate(
        animationDuration,
        [this, panel] {
            setBackgroundColor(ui::Color(0, 0, 0, 0));
            ui::Rect frame = panel->frame();
            panel->setFrame(ui::Rect(frame.x(), frame.y() + frame.height(), frame.width(), frame.height()));
        },
        [self](bool) { self->removeFromSuperview(); });
}
