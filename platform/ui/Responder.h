#pragma once

#include <memory>
#include <vector>

namespace ui {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

enum class MotionType { None, Shake };

// An object in the responder chain: views, windows, the application and view controllers. Touch
// and motion messages that a responder does not handle go on to nextResponder(). The first
// responder is the one object (at most) that receives key input; it is process-wide here.
//
// Responder is the one enable_shared_from_this base of the chain, so every responder must be
// owned by a shared_ptr; subclasses reach their own pointer through sharedAs<T>().
class Responder : public std::enable_shared_from_this<Responder> {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    // View: its owning controller, else its superview. Window: the application. Controllers
    // (defined elsewhere) answer their view's superview or their presenter.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Answers whether the receiver is the first responder afterwards. The former first responder
    // is asked to resign first; a refusal leaves it in place.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> currentFirstResponder();

    // Touch delivery. The defaults pass the message on to nextResponder().
    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

    // Motion (shake) delivery, also passed on by default.
    virtual void motionBegan(MotionType motion, const Event* event);
    virtual void motionEnded(MotionType motion, const Event* event);
    virtual void motionCancelled(MotionType motion, const Event* event);

    // The receiver as a shared_ptr of its own class (null while it is not owned by a shared_ptr).
    template <typename T> std::shared_ptr<T> sharedAs()
    {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template <typename T> std::shared_ptr<const T> sharedAs() const
    {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }
};

} // namespace ui
