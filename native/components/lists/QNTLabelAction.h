#pragma once

// What a component answers to be a label's target ("label", QNTLabelComponent): a tap on the label
// acts as if the control itself had been tapped. A label finds its target by asking a component
// for this interface (dynamic_cast), "for" naming it or a descendant answering it.
class QNTLabelAction {
public:
    virtual ~QNTLabelAction() = default;

    // Behaves as if the user had tapped the control.
    virtual void onLabelAction() = 0;
};
