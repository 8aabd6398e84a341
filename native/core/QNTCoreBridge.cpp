/*
 * Builds the JavaScript context a page runs in and carries calls both ways between its script and
 * native code. Script reaches native code through functions on one hooks object, which the
 * register methods fill after the context is made. Creates, sets, appends and listens can also
 * arrive many at a time, as text or as a number stream, and end in the same stored handlers as
 * single calls, or in direct handlers when logging is off. Native code reaches script through the
 * global kiv$__vm object, looked up anew for each call. A reset swaps the context, so hooks have
 * to be installed again afterwards.
 */
#include "native/core/QNTCoreBridge.h"

#include "native/core/QNTHookBatch.h"

#include "XQEngine/foundation/XQCallLog.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Limits.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/js/String.h"
#include "platform/ui/Screen.h"

#include <stdexcept>

namespace {

// While a batch runs, the log switch as it was when the batch began (read once, not per operation).
thread_local const bool* batchLogEnabled = nullptr;

// Outside a batch the configuration is asked each time. Inside one the value held by the scope
// answers, so a switch flipped midway shows only after the batch.
bool logEnabled()
{
    return batchLogEnabled ? *batchLogEnabled : XQEngine::engine()->configuration()->enableLog();
}

// Holds the log switch for the batch in its scope, and gives the outer one back after it.
class BatchLogScope {
public:
    // m_enabled is read while batchLogEnabled still points to the outer scope, so a nested batch
    // takes over the outer batch's value instead of asking the configuration again.
    BatchLogScope()
        : m_enabled(logEnabled())
        , m_outer(batchLogEnabled)
    {
        batchLogEnabled = &m_enabled;
    }
    ~BatchLogScope() { batchLogEnabled = m_outer; }
    // The thread-local pointer refers to a member of this very object, and the destructor restores
    // the outer one; a copy would restore it a second time, at the wrong moment.
    BatchLogScope(const BatchLogScope&) = delete;
    BatchLogScope& operator=(const BatchLogScope&) = delete;

private:
    const bool m_enabled;
    const bool* m_outer;
};

// Whether an operation of the stream may go to its direct handler (append, stream create): on the
// main thread and with the log off; otherwise it takes the logged long form.
bool directOperations()
{
    // The direct handlers bypass the wrappers that write the log lines, which is why logging has
    // to be off for them.
    return !logEnabled() && base::isMainThread();
}

// The line is made only when logging is on: the hooks run for every element a page builds.
template <typename MakeLine> void logLine(MakeLine&& makeLine)
{
    // The callable runs before this returns, if it runs at all, so callers may capture their
    // locals by reference.
    if (logEnabled())
        base::Log::line(makeLine());
}

// The argument at `index` as the script's string conversion gives it ("undefined" when missing).
std::string textArgument(const std::vector<js::ValueRef>& args, size_t index)
{
    return index < args.size() ? args[index].toString() : js::ValueRef().toString();
}

std::optional<base::Value> valueArgument(const std::vector<js::ValueRef>& args, size_t index)
{
    // Empty both for a missing argument and for one that toValue() cannot give a value for;
    // callers see no difference between the two.
    return index < args.size() ? args[index].toValue() : std::nullopt;
}

js::ValueRef argument(const std::vector<js::ValueRef>& args, size_t index)
{
    // Gives an undefined value for a missing argument, so hooks can hand optional parameters on
    // without checking the count.
    return index < args.size() ? args[index] : js::ValueRef();
}

// Logged values keep their secrets masked and are cut as every logged value (XQCallLog):
// components pass on module calls, and a page may hand over megabytes.
std::string describe(const std::optional<base::Value>& value)
{
    // Masking needs the structured value, so it comes before dump(); the cut works on the finished
    // text and comes last.
    return value ? XQCallLog::shownText(XQCallLog::redacted(*value).dump()) : std::string("(null)");
}

} // namespace

QNTCoreBridge::QNTCoreBridge()
{
    // The context and its empty hooks object exist from here on, which the register methods rely
    // on.
    initJsContext();
}

QNTCoreBridge::~QNTCoreBridge()
{
    // The handle belongs to the context, so it is released while m_jsContext is still alive,
    // whatever the order of the members.
    m_bridge.reset();
}

void QNTCoreBridge::reset()
{
    // The handle into the old context must go before initJsContext() replaces that context. The
    // stored handlers such as m_create and m_set stay, but the new hooks object has no functions
    // until the register methods run again.
    m_bridge.reset();
    initJsContext();
}

void QNTCoreBridge::initJsContext()
{
    // The new context stays in a local until the end, so m_jsContext is still the old one, or null
    // on first use, throughout this method. Setup code here has to use ctx.
    auto context = std::make_unique<js::Context>();
    js::Context& ctx = *context;
    ctx.setGlobal("app", base::Value("ios"));
    ctx.setGlobal("devicePixelRatio", base::Value(ui::Screen::main().scale()));
    ctx.setGlobalFunction("$magics",
        [this](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string name = textArgument(args, 0);
            // A defined second argument makes this a write, which returns undefined;
            // $magics("innerWidth") is a read, and so is a call that passes undefined explicitly.
            if (args.size() > 1 && !args[1].isUndefined()) {
                setObject(args[1].toValue().value_or(base::Value()), name);
                return {};
            }
            auto value = objectForKey(name);
            return value ? script.makeValue(*value) : js::ValueRef();
        });
    ctx.setGlobalFunction("atob",
        [](js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // Differs from the browser's atob: input that does not decode gives undefined instead
            // of an exception, and the bytes must form valid UTF-8, since they are returned as
            // text and not as one character per byte.
            auto bytes = dataFromBase64String(textArgument(args, 0));
            if (!bytes)
                return {};
            std::string text(bytes->begin(), bytes->end());
            if (!isValidUTF8(text))
                return {};
            return script.makeString(text);
        });
    ctx.setGlobalFunction("btoa",
        [](js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // The temporary string behind the view lives until the end of the full expression. A
            // call without an argument encodes the word "undefined".
            return script.makeString(base64EncodedString(std::string_view(textArgument(args, 0))));
        });
    js::ValueRef global = ctx.globalObject();
    // Both names refer to the global object itself, so a script's global variables are also found
    // as properties of window and global.
    ctx.setGlobal("global", global);
    ctx.setGlobal("window", global);
    js::ValueRef hooks = ctx.makeObject();
    // One object under two names: a hook installed once can be called through either. m_bridge
    // keeps hold of it so that hooks can be added after this method returns.
    ctx.setGlobal("bridge", hooks);
    ctx.setGlobal("native_hooks", hooks);
    m_bridge = js::ProtectedValue(hooks);

    js::ValueRef console = ctx.makeObject();
    for (const char* name : { "log", "info", "debug", "warn", "error" }) {
        // Each closure owns a copy of its function name, which it needs when script calls it long
        // after this loop.
        std::string function = name;
        console.setFunction(name,
            [function](
                js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
                // One argument, in the script's string conversion: a missing one reads "undefined".
                std::string content = textArgument(args, 0);
                base::Value info = { { "name", function }, { "content", content } };
                // Posted whether logging is on or off; only the line below depends on the switch.
                // Observers get the same name and content both as the object and as the info.
                base::NotificationCenter::defaultCenter().post(
                    receivedLogNotification, std::make_shared<base::Value>(info), info);
                logLine([&] { return "console." + function + "\n" + content; });
                return {};
            });
    }
    ctx.setGlobal("console", console);

    // m_exceptionHandler is looked up when an exception arrives, so it may be set or changed after
    // the context is made. The count rises first and so includes exceptions that no handler
    // receives.
    ctx.setExceptionHandler([this](js::Context&, const js::Exception& exception) {
        ++m_reportedExceptions;
        if (m_exceptionHandler)
            m_exceptionHandler(exception.text);
        logLine([&] { return "js exception:" + exception.text; });
    });
    m_templateValues.prepare(ctx);
    // The old context goes only after the new one is set up: its handles were released above.
    m_jsContext = std::move(context);
}

js::ValueRef QNTCoreBridge::evaluateScript(std::string_view script)
{
    // An empty script gives undefined without reaching the context.
    if (script.empty())
        return {};
    return m_jsContext->evaluate(script);
}

js::ValueRef QNTCoreBridge::invokeJSMethod(std::string_view name, const std::vector<js::ValueRef>& args)
{
    // The name is looked up at each call, so a function that script has since replaced is called
    // in its new form.
    return m_jsContext->global(name).call(args);
}

void QNTCoreBridge::installHook(std::string_view name, js::NativeFunction function)
{
    // Needs m_bridge to hold the current context's hooks object, so it may run only after
    // initJsContext().
    m_bridge.get().setFunction(name, std::move(function));
}

void QNTCoreBridge::registerCreate(CreateHandler handler)
{
    // Kept as a member and not just inside the hook, so that batched creates pass through the same
    // logging and the same check of props.
    m_create = [handler = std::move(handler)](
                   const std::string& ref, const std::string& type, base::Value props) {
        logLine([&] { return "---create---ref:" + ref + "  type:" + type + "  props:" + describe(props); });
        // The handler can count on an object: null, an array or a plain string becomes {} here,
        // after the log line has shown what was really passed.
        if (!props.is_object())
            props = base::Value::object();
        if (handler)
            handler(ref, type, std::move(props));
    };
    installHook("create",
        [this](js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // m_create is read when the hook runs, so a later registration takes effect at once.
            // Missing props go in as null and become {} in the wrapper.
            m_create(
                textArgument(args, 0), textArgument(args, 1), valueArgument(args, 2).value_or(base::Value()));
            return {};
        });
    // Create, set and listen each install the batch hook, so it is there whichever of them is
    // registered first; installing it again puts the same behaviour in place.
    installBatchHook();
}

void QNTCoreBridge::installBatchHook()
{
    installHook(batchHook,
        [this](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // The first argument decides the format: a typed array is a number stream with a
            // separate text, and everything else is read as one text.
            if (!args.empty() && args[0].isTypedArray()) {
                runCommands(script, args);
                return {};
            }
            std::string text = textArgument(args, 0);
            QNTHookBatchReader reader(text);
            std::vector<QNTHookBatchReader::Item> items;
            BatchLogScope log;
            // Operations run as they are read. If the third one throws, the first two have already
            // taken effect and the rest do not run.
            while (reader.next(items))
                runBatchOperation(items);
            return {};
        });
}

void QNTCoreBridge::runCommands(js::Context& script, const std::vector<js::ValueRef>& args) const
{
    // (stream, start, end, texts): the numbers are copied out first, as what the operations do may
    // run script.
    JSContextRef ctx = script.raw();
    JSObjectRef array = args[0].rawObject();
    // The element type is checked before the bytes are read as doubles; another typed array would
    // be misread.
    if (args.size() < 4 || JSValueGetTypedArrayType(ctx, array, nullptr) != kJSTypedArrayTypeFloat64Array
        || !args[3].isString())
        throw std::runtime_error("malformed batch");
    const auto* numbers = static_cast<const double*>(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr));
    // Counted in elements, not bytes: a view that begins 16 bytes into its buffer gives 2, which
    // is added to both ends of the range below.
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, array, nullptr) / sizeof(double);
    size_t length = JSObjectGetTypedArrayLength(ctx, array, nullptr);
    double start = args[1].toNumber();
    double end = args[2].toNumber();
    // Written as a negated positive test so that NaN, which toNumber() gives for a value like
    // undefined, fails as well. Equal start and end pass and make an empty batch.
    if (!numbers || !(start >= 0 && start <= end && end <= static_cast<double>(length)))
        throw std::runtime_error("malformed batch");
    // start 2 and end 5 copy three numbers, those at 2, 3 and 4 of the view.
    std::vector<double> stream(numbers + offset + base::boundedInteger<size_t>(start, 0, length),
        numbers + offset + base::boundedInteger<size_t>(end, 0, length));
    // JSValueToStringCopy returns a string the caller must release, and adopt() takes that over.
    // The view below points into its characters, so texts must stay alive until the reader is
    // done.
    js::String texts = js::String::adopt(JSValueToStringCopy(ctx, args[3].raw(), nullptr));
    const JSChar* characters = texts.isNull() ? nullptr : JSStringGetCharactersPtr(texts.get());
    std::u16string_view units(
        reinterpret_cast<const char16_t*>(characters), characters ? JSStringGetLength(texts.get()) : 0);

    QNTHookCommandReader reader(stream, units);
    QNTHookCommandReader::Command command;
    // Set up before the first command, so all of them see one log setting and pick the direct or
    // the long form alike.
    BatchLogScope log;
    while (reader.next(command))
        runCommand(command);
}

void QNTCoreBridge::runCommand(const QNTHookCommandReader::Command& command) const
{
    using Op = QNTHookCommandReader::Op;
    // The stream carries refs as numbers while the handlers take strings, so 12 becomes "12".
    std::string ref = std::to_string(command.ref);
    switch (command.op) {
    case Op::Create:
        // Hands the pairs over in compact form without building a props object. This path does not
        // go through m_create.
        if (m_streamCreate && directOperations()) {
            m_streamCreate(ref, std::string(command.text), QNTCompactAttributes(command.pairs));
            return;
        }
        // The long form of a create needs the same props object as a set; the check of command.op
        // below tells them apart again.
        [[fallthrough]];
    case Op::Set: {
        base::Value props = base::Value::object();
        // When a name occurs twice, the later pair replaces the earlier one.
        for (const auto& pair : command.pairs)
            props[std::string(pair.name)] = pair.value.value();
        if (command.op == Op::Create) {
            if (m_create)
                m_create(ref, std::string(command.text), std::move(props));
        } else if (m_set) {
            m_set(ref, std::move(props));
        }
        return;
    }
    case Op::Append:
        append(ref, std::to_string(command.parent), command.index);
        return;
    case Op::Listen:
        if (m_listen)
            m_listen(ref, std::string(command.text), command.flag);
        return;
    }
}

// Places ref under parent, directly if possible and otherwise as a set of the parent property.
// Index 2 under parent "3" becomes {"parent": "3", "index": 2}; a negative index leaves out
// "index".
void QNTCoreBridge::append(const std::string& ref, const std::string& parent, long index) const
{
    if (m_append && directOperations()) {
        m_append(ref, parent, index);
        return;
    }
    base::Value props = base::Value::object();
    props["parent"] = parent;
    if (index >= 0)
        props["index"] = index;
    if (m_set)
        m_set(ref, std::move(props));
}

// Runs one operation of the text format. The first item is the kind: "c" is followed by ref, type
// and name/value pairs, "s" by ref and pairs, "l" by ref, event and a boolean, "a" by ref, parent
// and index. An unknown kind, or a wrong count for "l" or "a", ends in the last branch and throws.
void QNTCoreBridge::runBatchOperation(const std::vector<QNTHookBatchReader::Item>& items) const
{
    // Fetches an item that must be a string, and throws when it is missing or of another kind.
    // Calling it without using the result serves as a check.
    auto text = [&](size_t index) -> std::string_view {
        if (index >= items.size() || !items[index].isString())
            throw std::runtime_error("malformed batch");
        return items[index].text;
    };
    std::string_view kind = text(0);
    if (kind == "c") {
        // Checked before anything is made: a malformed create does nothing.
        std::string ref(text(1));
        std::string type(text(2));
        for (size_t i = 3; i + 1 < items.size(); i += 2)
            text(i);
        base::Value props = base::Value::object();
        for (size_t i = 3; i + 1 < items.size(); i += 2)
            props[std::string(items[i].text)] = items[i + 1].value();
        if (m_create)
            m_create(ref, type, std::move(props));
    } else if (kind == "s") {
        std::string ref(text(1));
        for (size_t i = 2; i + 1 < items.size(); i += 2)
            text(i);
        // Kind and ref are two items and each pair adds two, so the count must be even: ["s", "5",
        // "width", 10] has four, while a fifth item would be a name without a value.
        if (items.size() % 2 != 0)
            throw std::runtime_error("malformed batch");
        base::Value props = base::Value::object();
        for (size_t i = 2; i + 1 < items.size(); i += 2)
            props[std::string(items[i].text)] = items[i + 1].value();
        if (m_set)
            m_set(ref, std::move(props));
    } else if (kind == "l" && items.size() == 4) {
        std::string ref(text(1));
        std::string event(text(2));
        // Only a real boolean is accepted here, whereas the single listen hook converts whatever
        // it gets.
        const auto flag = items[3].kind;
        if (flag != QNTHookBatchReader::Item::True && flag != QNTHookBatchReader::Item::False)
            throw std::runtime_error("malformed batch");
        if (m_listen)
            m_listen(ref, event, flag == QNTHookBatchReader::Item::True);
    } else if (kind == "a" && items.size() <= 4) {
        std::string ref(text(1));
        // "$remove" and parents that are not strings cannot go through append(); they are passed
        // to m_set unchanged, as the value of "parent".
        bool plainParent = items.size() > 2 && items[2].isString() && items[2].text != "$remove";
        bool plainIndex = items.size() < 4 || items[3].isNumber();
        if (plainParent && plainIndex) {
            // A negative index (or none) appends.
            double index = items.size() > 3 ? items[3].numberValue() : -1;
            // Bounding keeps a huge number from overflowing long: anything above maxIndex becomes
            // maxIndex. A NaN fails the comparison and is treated like a negative index.
            append(ref, std::string(items[2].text),
                index >= 0 ? base::boundedInteger<long>(index, 0, static_cast<long>(base::limits::maxIndex))
                           : -1);
            return;
        }
        base::Value props = base::Value::object();
        // An operation with only a ref sets the parent to null.
        props["parent"] = items.size() > 2 ? items[2].value() : base::Value();
        if (items.size() > 3)
            props["index"] = items[3].value();
        if (m_set)
            m_set(ref, std::move(props));
    } else {
        throw std::runtime_error("malformed batch");
    }
}

void QNTCoreBridge::registerGet(GetHandler handler)
{
    // No batch operation needs this handler, so it lives in the hook's closure and not in a
    // member. An empty result reaches script as undefined.
    installHook("get",
        [handler = std::move(handler)](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string ref = textArgument(args, 0);
            std::string prop = textArgument(args, 1);
            logLine([&] { return "---get---ref:" + ref + "  prop:" + prop; });
            if (!handler)
                return {};
            auto value = handler(ref, prop);
            return value ? script.makeValue(*value) : js::ValueRef();
        });
}

void QNTCoreBridge::registerSet(SetHandler handler)
{
    // Also the end point for batched sets and for the long form of append(). Unlike create, it
    // does not turn other values into an object: the handler may get null or a value that is not
    // an object.
    m_set = [handler = std::move(handler)](const std::string& ref, std::optional<base::Value> props) {
        // Must come before the handler call, which moves props away.
        logLine([&] { return "---set---ref:" + ref + "  props:" + describe(props); });
        if (handler)
            handler(ref, std::move(props).value_or(base::Value()));
    };
    installHook("set",
        [this](js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            m_set(textArgument(args, 0), valueArgument(args, 1));
            return {};
        });
    installBatchHook();
}

void QNTCoreBridge::registerCall(CallHandler handler)
{
    installHook("call",
        [handler = std::move(handler)](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string ref = textArgument(args, 0);
            std::string method = textArgument(args, 1);
            // The handler gets this and the fourth argument as script values, unconverted; the
            // conversion with toValue() is done just for the log line.
            js::ValueRef param = argument(args, 2);
            logLine([&] {
                return "---call---ref:" + ref + "  method:" + method + "  param:" + describe(param.toValue());
            });
            if (!handler)
                return {};
            auto result = handler(ref, method, param, argument(args, 3));
            return result ? script.makeValue(*result) : js::ValueRef();
        });
}

void QNTCoreBridge::registerListen(ListenHandler handler)
{
    // The single hook and both batch formats call this wrapper, so a listen is logged the same way
    // from each.
    m_listen = [handler = std::move(handler)](const std::string& ref, const std::string& event, bool listen) {
        logLine([&] { return "---listen---ref:" + ref + "  event:" + event + "  listen:" + (listen ? "1" : "0"); });
        if (handler)
            handler(ref, event, listen);
    };
    installHook("listen",
        [this](js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // A missing third argument is undefined and so counts as false, which means stop
            // listening.
            m_listen(textArgument(args, 0), textArgument(args, 1), argument(args, 2).toBoolean());
            return {};
        });
    installBatchHook();
}

void QNTCoreBridge::registerContentLoaded(ContentLoadedHandler handler)
{
    installHook("contentLoaded",
        [handler = std::move(handler)](
            js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            // Stays optional up to the handler, which can therefore tell a call without elements
            // from one with an empty list.
            auto elements = valueArgument(args, 0);
            logLine([&] { return "---contentLoaded---elements:" + describe(elements); });
            if (handler)
                handler(elements);
            return {};
        });
}

void QNTCoreBridge::registerDestroy(DestroyHandler handler)
{
    installHook("destroy",
        [handler = std::move(handler)](
            js::Context&, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string ref = textArgument(args, 0);
            logLine([&] { return "---destroy---ref:" + ref; });
            if (handler)
                handler(ref);
            return {};
        });
}

void QNTCoreBridge::registerLoad(LoadHandler handler)
{
    installHook("load",
        [handler = std::move(handler)](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string path = textArgument(args, 0);
            logLine([&] { return "---load---ref:" + path; });
            // Script gets a string in either case; without a handler it is empty.
            return script.makeString(handler ? handler(path) : std::string());
        });
}

void QNTCoreBridge::registerLoadAndExecute(LoadAndExecuteHandler handler)
{
    installHook("loadAndExecute",
        [handler = std::move(handler)](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) -> js::ValueRef {
            std::string path = textArgument(args, 0);
            // A missing prefix or postfix arrives as the text "undefined", so a script that wants
            // none has to pass an empty string.
            std::string preFix = textArgument(args, 1);
            std::string postFix = textArgument(args, 2);
            logLine([&] {
                return "---loadAndExecute---ref:" + path + "  preFix:" + preFix + "  postFix:" + postFix;
            });
            return script.makeString(handler ? handler(path, preFix, postFix) : std::string());
        });
}

std::optional<base::Value> QNTCoreBridge::invokeVM(
    std::string_view member, const std::vector<js::ValueRef>& args)
{
    // Converts the result to a native value. Callers that need the script value itself, as
    // getTemplateData() does, use callVM().
    return callVM(member, args).toValue();
}

js::ValueRef QNTCoreBridge::callVM(std::string_view member, const std::vector<js::ValueRef>& args)
{
    // Looked up on every call, because script defines the object and a reset leaves a context
    // without it.
    js::ValueRef vm = m_jsContext->global("kiv$__vm");
    js::ValueRef function = vm.property(member);
    // Catches both a missing kiv$__vm and a missing member; the message tells which of them it
    // was.
    if (!function.isFunction()) {
        std::string message = vm.isObject() ? "kiv$__vm." + std::string(member) + " is not a function"
                                            : std::string("kiv$__vm is not defined");
        // Reported through the context instead of thrown as a C++ exception, so native callers
        // just get undefined back.
        m_jsContext->reportException(js::Exception { "TypeError", message, "TypeError: " + message });
        return {};
    }
    // The object is passed as the receiver, so that "this" inside the member is kiv$__vm.
    return function.call(args, vm);
}

std::optional<base::Value> QNTCoreBridge::componentFireEvent(
    const std::optional<std::string>& ref, const std::string& event, const std::optional<base::Value>& param)
{
    logLine([&] {
        return "dispatchEvent: " + (ref ? *ref : std::string("(null)")) + ", " + event + ", "
            + describe(param);
    });
    js::Context& ctx = *m_jsContext;
    // A missing ref is sent as null to keep the argument positions. A missing or null param
    // becomes {}, so script can read its properties without a check.
    return invokeVM("$_notify",
        { ref ? ctx.makeString(*ref) : ctx.makeNull(), ctx.makeString(event),
            ctx.makeValue(param && !param->is_null() ? *param : base::Value::object()) });
}

std::optional<base::Value> QNTCoreBridge::componentInvokeJSMethod(
    const std::string& ref, const std::string& method, const std::optional<base::Value>& param)
{
    // Without both names there is nothing to address, so script is not called.
    if (ref.empty() || method.empty())
        return std::nullopt;
    js::Context& ctx = *m_jsContext;
    std::vector<js::ValueRef> args { ctx.makeString(ref), ctx.makeString(method) };
    // Left out when absent: script then gets two arguments and reads the third as undefined, not
    // as null or {}.
    if (param)
        args.push_back(ctx.makeValue(*param));
    return invokeVM("$_method", args);
}

std::optional<base::Value> QNTCoreBridge::getTemplateData(
    const std::string& templateJs, const base::Value& item, int64_t row, int64_t section)
{
    js::Context& ctx = *m_jsContext;
    // Row and section travel as doubles, which hold whole numbers exactly up to 2^53.
    js::ValueRef value = callVM("$_getTemplateData",
        { m_templateValues.expression(ctx, templateJs), ctx.makeValue(item),
            ctx.makeNumber(static_cast<double>(row)), ctx.makeNumber(static_cast<double>(section)) });
    // m_templateValues made the expression and also turns the script value back, in place of the
    // plain conversion in invokeVM(). A result that is not an object counts as no data.
    auto result = m_templateValues.result(ctx, value);
    if (result && result->is_object())
        return result;
    return std::nullopt;
}

std::optional<std::string> QNTCoreBridge::invokeCreateCell(const std::vector<base::Value>& args)
{
    js::Context& ctx = *m_jsContext;
    std::vector<js::ValueRef> values;
    for (const auto& value : args)
        values.push_back(ctx.makeValue(value));
    auto result = invokeVM("$_createCell", values);
    if (!result || result->is_null())
        return std::nullopt;
    // A string is returned as it is, without quotes; other values become JSON text, so the number
    // 42 gives "42". Null and undefined were turned into an empty result above.
    return result->is_string() ? result->get<std::string>() : result->dump();
}

void QNTCoreBridge::invokeUpdateCell(const std::vector<base::Value>& args)
{
    js::Context& ctx = *m_jsContext;
    std::vector<js::ValueRef> values;
    for (const auto& value : args)
        values.push_back(ctx.makeValue(value));
    // The result is dropped; a missing $_updateCell is still reported by callVM().
    invokeVM("$_updateCell", values);
}

std::optional<base::Value> QNTCoreBridge::objectForKey(std::string_view key) const
{
    // Without a page size function each key is unknown, and $magics returns undefined.
    if (!m_pageSize)
        return std::nullopt;
    // The size is asked for on each read, so script sees the current one and not the one from when
    // the context was made.
    if (key == "innerWidth")
        return base::Value(m_pageSize().width);
    if (key == "innerHeight")
        return base::Value(m_pageSize().height);
    return std::nullopt;
}

// Called when $magics gets a second argument; such a write is accepted without an error and
// changes nothing.
void QNTCoreBridge::setObject(const base::Value&, std::string_view)
{
    // The magic values are read-only.
}
