#pragma once

#include "native/core/QNTCompactAttributes.h"
#include "native/core/QNTHookBatch.h"
#include "native/core/QNTTemplateValues.h"
#include "platform/base/Value.h"
#include "platform/js/ProtectedValue.h"
#include "platform/js/ValueRef.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js {
class Context;
}

// The JavaScript context of one native page and the whole interface between native code and the
// page script: the globals every page context starts with ("app", "devicePixelRatio", "$magics",
// "atob", "btoa", "global", "window", the hooks object as "bridge" and "native_hooks", "console"),
// the nine hooks through which the page script builds and drives its component tree, and the calls
// into the page global kiv$__vm ($_notify, $_method, $_getTemplateData, $_createCell,
// $_updateCell). Script exceptions never reach native callers: their text goes to the exception
// handler and the operation answers nothing.
//
// Main thread: the page evaluates, the components call in and the script calls the hooks there.
class QNTCoreBridge {
public:
    using ExceptionHandler = std::function<void(const std::string& text)>;
    using CreateHandler
        = std::function<void(const std::string& ref, const std::string& type, base::Value props)>;
    using GetHandler
        = std::function<std::optional<base::Value>(const std::string& ref, const std::string& prop)>;
    using SetHandler = std::function<void(const std::string& ref, const base::Value& props)>;
    // `param` and `callback` arrive unconverted; the answer is the synchronous result.
    using CallHandler = std::function<std::optional<base::Value>(const std::string& ref,
        const std::string& method, const js::ValueRef& param, const js::ValueRef& callback)>;
    using ListenHandler = std::function<void(const std::string& ref, const std::string& event, bool listen)>;
    using ContentLoadedHandler = std::function<void(const std::optional<base::Value>& elements)>;
    using DestroyHandler = std::function<void(const std::string& ref)>;
    // What set(ref, {parent, index}) does for a parent ref that is a text other than "$remove"
    // (index -1: the end), called at once on the main thread.
    using AppendHandler = std::function<void(const std::string& ref, const std::string& parent, long index)>;
    // What create does for a create of the operation stream, its attributes compact, called at
    // once on the main thread.
    using StreamCreateHandler
        = std::function<void(const std::string& ref, const std::string& type, QNTCompactAttributes attributes)>;
    using LoadHandler = std::function<std::string(const std::string& path)>;
    using LoadAndExecuteHandler = std::function<std::string(
        const std::string& path, const std::string& preFix, const std::string& postFix)>;
    // The page's size for "innerWidth" and "innerHeight".
    using PageSizeProvider = std::function<ui::Size()>;

    static constexpr const char* receivedLogNotification = "kEventsReceivedLogNotification";

    QNTCoreBridge();
    ~QNTCoreBridge();
    QNTCoreBridge(const QNTCoreBridge&) = delete;
    QNTCoreBridge& operator=(const QNTCoreBridge&) = delete;

    js::Context& jsContext() { return *m_jsContext; }
    // The hooks object of the current context.
    js::ValueRef bridge() const { return m_bridge.get(); }

    // A new context with fresh globals and an empty hooks object; the exception handler stays.
    void reset();

    void setExceptionHandler(ExceptionHandler handler) { m_exceptionHandler = std::move(handler); }
    // How many exceptions the contexts have reported so far (a conversion that refused part of a
    // value reports one).
    size_t reportedExceptionCount() const { return m_reportedExceptions; }
    void setPageSizeProvider(PageSizeProvider provider) { m_pageSize = std::move(provider); }

    // Nothing for no text; otherwise the completion value (empty after an exception).
    js::ValueRef evaluateScript(std::string_view script);
    // Calls the global function of that name.
    js::ValueRef invokeJSMethod(std::string_view name, const std::vector<js::ValueRef>& args);

    // Besides "create", "set" and "listen", these install the framework script's batch of them
    // (batchHook): one text, a JSON array of operations in the page's order, each ["c", ref, type,
    // name, value, ...] (a create whose props are those pairs, of primitive values), ["a", ref,
    // parent ref[, index]] (set(ref, {parent, index})), ["s", ref, name, value, ...] (a set whose
    // props are those pairs) or ["l", ref, event, true or false] (listen). They reach the same
    // handlers with the values the long forms give, and the page crosses into the engine once for
    // a whole tree instead of two or three times per element. Its other form, (stream, start, end,
    // texts), carries the same operations as numbers of a Float64Array from start to end and the
    // texts they name (QNTHookCommandReader), which the framework script writes as the page goes,
    // without an array per operation or a JSON text. A malformed batch raises a script error; the
    // operations before the fault are done.
    static constexpr const char* batchHook = "$batch";
    void registerCreate(CreateHandler handler);
    void registerGet(GetHandler handler);
    void registerSet(SetHandler handler);
    // The batch's appends of a text parent go here without a props dictionary (on the main
    // thread, with the log off; otherwise through the set handler). Without one, they all do.
    void registerAppend(AppendHandler handler) { m_append = std::move(handler); }
    // The same for the stream's creates, which take their attributes compact (otherwise, and
    // without one, they go to the create handler with a dictionary).
    void registerStreamCreate(StreamCreateHandler handler) { m_streamCreate = std::move(handler); }
    void registerCall(CallHandler handler);
    void registerListen(ListenHandler handler);
    void registerContentLoaded(ContentLoadedHandler handler);
    void registerDestroy(DestroyHandler handler);
    void registerLoad(LoadHandler handler);
    void registerLoadAndExecute(LoadAndExecuteHandler handler);

    // Calls into kiv$__vm. A missing global or member raises a script exception (reported) and
    // the answer is nothing.
    // $_notify(target ref or null, event name or "", parameter or {}).
    std::optional<base::Value> componentFireEvent(const std::optional<std::string>& ref,
        const std::string& event, const std::optional<base::Value>& param);
    // $_method(ref, method[, param]); not called without both ref and method.
    std::optional<base::Value> componentInvokeJSMethod(
        const std::string& ref, const std::string& method, const std::optional<base::Value>& param);
    // $_getTemplateData(expression, item, row, section), converted to a dictionary.
    std::optional<base::Value> getTemplateData(
        const std::string& templateJs, const base::Value& item, int64_t row, int64_t section);
    // $_createCell(list ref, cell type, item, row...): the created cell's ref as text.
    std::optional<std::string> invokeCreateCell(const std::vector<base::Value>& args);
    // $_updateCell(list ref, cell ref, cell type, item, row).
    void invokeUpdateCell(const std::vector<base::Value>& args);

    // The magic values: "innerWidth" and "innerHeight" (the page's size in points).
    std::optional<base::Value> objectForKey(std::string_view key) const;
    void setObject(const base::Value& value, std::string_view key);

private:
    void initJsContext();
    void installHook(std::string_view name, js::NativeFunction function);
    void installBatchHook();
    // Takes the values it hands on (the props move into the handlers).
    void runBatchOperation(const std::vector<QNTHookBatchReader::Item>& items) const;
    // The stream form: (Float64Array, start, end, texts).
    void runCommands(js::Context& script, const std::vector<js::ValueRef>& args) const;
    void runCommand(const QNTHookCommandReader::Command& command) const;
    // set(ref, {parent, index}) (index -1: none), through the append handler where it may.
    void append(const std::string& ref, const std::string& parent, long index) const;
    std::optional<base::Value> invokeVM(std::string_view member, const std::vector<js::ValueRef>& args);
    // The same, the answer as the script gave it.
    js::ValueRef callVM(std::string_view member, const std::vector<js::ValueRef>& args);

    std::unique_ptr<js::Context> m_jsContext;
    js::ProtectedValue m_bridge;
    QNTTemplateValues m_templateValues;
    // What "create" and "set" do with their converted arguments (the batch does the same).
    std::function<void(const std::string& ref, const std::string& type, base::Value props)> m_create;
    std::function<void(const std::string& ref, std::optional<base::Value> props)> m_set;
    ListenHandler m_listen;
    AppendHandler m_append;
    StreamCreateHandler m_streamCreate;
    ExceptionHandler m_exceptionHandler;
    size_t m_reportedExceptions { 0 };
    PageSizeProvider m_pageSize;
};
