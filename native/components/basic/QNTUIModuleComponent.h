#pragma once

#include "native/core/QNTComponent.h"

#include <functional>
#include <memory>
#include <vector>

class XQClass;
class XQModule;
class XQModuleComponentSupport;

// The component of a tag that a native module registered (a class derived from XQModule): the
// registry makes every element of such a tag of this class, and the element hosts one instance
// of the module, made when the element's view loads, when the class adopts
// XQModuleComponentSupport. The module's view is the content view; the element's later attribute
// changes, listened events and content size after each layout that changes its frame go to the
// module, and the script's calls of the module's methods reach it through the component manager.
// The first attributes reach the module only through loadViewWithAttribute. A class without the
// support gives an empty element. The script's calls made before the view loads wait for it and
// are made again, in their order, on the turn after it loaded (or when the element goes, which
// answers them without a module). Main thread.
class QNTUIModuleComponent : public QNTComponent {
public:
    const XQClass* moduleClass() const { return m_moduleClass; }
    void setModuleClass(const XQClass* moduleClass) { m_moduleClass = moduleClass; }
    // The module instance of this element; none before the view loads and after dispose.
    const std::shared_ptr<XQModule>& module() const { return m_module; }
    std::shared_ptr<XQModule> hostedModule() const override { return m_module; }

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    void loadContentView() override;
    void _setInitializedAttribute() override;
    void setAttribute(const base::Value& changed) override;
    void addEvent(const std::string& name) override;
    void viewDidLayoutSubviews() override;
    // The module is disposed, then released.
    void dispose() override;

    // Keeps a script call for when the module can take it: true while the view has not loaded
    // (or earlier calls still wait), false when the call is to be made now.
    bool deferUntilLoaded(std::function<void()> call) override;

private:
    XQModuleComponentSupport* support() const;

    const XQClass* m_moduleClass = nullptr;
    std::shared_ptr<XQModule> m_module;
    std::vector<std::function<void()>> m_waitingCalls;
    bool m_loadedCalls = false; // the view has loaded, or the element went
    bool m_flushPosted = false;
    void flushWaitingCalls();
};
