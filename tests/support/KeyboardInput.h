#pragma once

#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"

namespace xqtest {

// A text input of the toolkit outside any page: the keyboard model comes up for it
// (Keyboard::inputDidBecomeFirstResponder) and goes when it resigns.
class KeyboardInput final : public ui::Responder {
public:
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override
    {
        ui::Keyboard::shared().inputDidResignFirstResponder(*this);
        return true;
    }
};

} // namespace xqtest
