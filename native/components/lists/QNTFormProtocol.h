#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>

// What a component answers to be a form field: the form ("form", QNTFormComponent) gathers the
// value of each field inside it under the field's name on "submit" and resets them all on "reset".
// Every field answers `formName` with its "name" attribute read as text.
class QNTFormProtocol {
public:
    virtual ~QNTFormProtocol() = default;

    // The name its value is submitted under; none leaves the field out of a submit.
    virtual std::optional<std::string> formName() const = 0;
    // The field's current value; none is submitted as an empty text.
    virtual std::optional<base::Value> formValue() const = 0;
    // Back to its empty or starting state, without firing an event.
    virtual void resetValue() = 0;
};
