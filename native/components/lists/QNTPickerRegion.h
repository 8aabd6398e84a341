#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class View;
}

// What the picker component ("picker", mode "region") uses of the region wheel: the view made for
// each opening of the sheet must also be a QNTPickerRegionView.
class QNTPickerRegionView {
public:
    virtual ~QNTPickerRegionView() = default;
    // Selects by the three labels (province, city, district).
    virtual void setSelectedValue(const base::Value& labels) = 0;
    // The selected labels and codes, three texts each.
    virtual base::Value selectedValue() const = 0;
    virtual base::Value selectedCode() const = 0;
    virtual std::optional<std::string> postcode() const = 0;
};

// Makes the region wheel of one opening; registered once by the region wheel's class.
using QNTPickerRegionViewFactory = std::function<std::shared_ptr<ui::View>()>;
void QNTPickerSetRegionViewFactory(QNTPickerRegionViewFactory factory);
// A new region wheel; null when no factory is registered.
std::shared_ptr<ui::View> QNTPickerMakeRegionView();

// Registers `Class::create()` as the region wheel from a static initialiser.
#define QNT_REGISTER_PICKER_REGION_VIEW(Class)                                                               \
    [[maybe_unused]] static const bool qntPickerRegionViewRegistered_##Class                                  \
        = (QNTPickerSetRegionViewFactory([] { return std::shared_ptr<ui::View>(Class::create()); }), true)
