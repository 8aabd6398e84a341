#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

class XQClass;
class XQModule;

// The component of a tag that a native module registered (a class derived from XQModule): the
// registry makes every element of such a tag of this class, and the element hosts one instance
// of the module. The module class is the one registered for the element's tag, taken at
// creation. Main thread.
class QNTUIModuleComponent : public QNTComponent {
public:
    const XQClass* moduleClass() const { return m_moduleClass; }
    void setModuleClass(const XQClass* moduleClass) { m_moduleClass = moduleClass; }
    // The module instance of this element; none before it is made and after dispose.
    const std::shared_ptr<XQModule>& module() const { return m_module; }

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    // The module is disposed, then released.
    void dispose() override;

private:
    const XQClass* m_moduleClass = nullptr;
    std::shared_ptr<XQModule> m_module;
};
