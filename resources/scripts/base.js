// The page half of the bridge, first part: the objects `kiv` and `kiv$bridge`, the table of
// pending callbacks, the two ways a call reaches native code and the builder that turns a module
// description into JavaScript methods.
//
// The engine evaluates, in one script: this file, then
//     kiv$bridge.initKIV(JSON.parse("<description of the module kiv>"));
// then kiv.js. The build enciphers the three page scripts into the engine bundle; this is their
// readable source.
//
// A call is one message:
//     { className, moduleName, moduleMethodName, param, cbId, sync, isProperty, newMode }
// sent through the native function `_executeModuleMethod` when the page's context has one (the
// native page engine installs it; it answers synchronous calls directly), otherwise through the
// WebKit script message handler "kiv" (asynchronous calls) or a prompt whose text is "xq://?"
// followed by the message's JSON (synchronous calls; the answer is the JSON of {"value": ...}, or
// {} when there is no value).
//
// Native code answers asynchronous calls with
//     kiv$bridge.callback(cbId, result, error, final)
// as many times as it likes; the callback is forgotten after the first answer whose final flag is
// set (1 or true), so later answers for that id do nothing.
(function (global) {
    'use strict';

    var kiv = {};
    var bridge = {};
    global.kiv = kiv;
    global.kiv$bridge = bridge;

    var syncPromptPrefix = 'xq://?';
    // The page's prompt as it was when the bridge arrived: a page that replaces window.prompt
    // later must not break synchronous calls.
    var nativePrompt = typeof global.prompt === 'function' ? global.prompt : null;

    // Methods of the module "kiv" that run synchronously only when their parameters say
    // "sync": true; otherwise they answer through their callback.
    var paramSyncKivMethods = ['openApp', 'appInstalled', 'setPrefs', 'getPrefs', 'removePrefs',
        'loadSecureValue', 'readFile', 'writeFile', 'getCacheSize', 'getFreeDiskSpace', 'getTotalSpace',
        'getPhoneNumber'];

    // Page state that the container writes (see the engine's injection and gesture code).
    bridge.useWKWebView = false;
    bridge.isScrolling = false;
    bridge.didShowExitAction = false;

    // Callbacks ---------------------------------------------------------------------------------

    var callbacks = {};
    var nextCallbackId = 1;

    function registerCallback(callback) {
        if (typeof callback !== 'function')
            return 0;
        var id = nextCallbackId++;
        callbacks[id] = callback;
        return id;
    }

    bridge.callback = function (cbId, ret, err, final) {
        var callback = callbacks[cbId];
        if (typeof callback !== 'function')
            return;
        if (final)
            delete callbacks[cbId];
        callback(ret, err);
    };

    bridge.deleteCallback = function (cbId) {
        delete callbacks[cbId];
    };

    // How many callbacks wait for an answer.
    bridge.pendingCallbackCount = function () {
        return Object.keys(callbacks).length;
    };

    // Transports ---------------------------------------------------------------------------------

    function contextFunction() {
        var execute = global._executeModuleMethod;
        return typeof execute === 'function' ? execute : null;
    }

    function messageHandler() {
        var webkit = global.webkit;
        var handler = webkit && webkit.messageHandlers && webkit.messageHandlers.kiv;
        return handler && typeof handler.postMessage === 'function' ? handler : null;
    }

    function sendAsync(message) {
        var execute = contextFunction();
        if (execute) {
            execute(message);
            return true;
        }
        var handler = messageHandler();
        if (handler) {
            // As JSON text: the engine reads it in one pass, where an object is rebuilt on the
            // other side a property at a time. What JSON cannot write (a cycle) goes as it is.
            var text;
            try {
                text = JSON.stringify(message);
            } catch (e) {
                text = undefined;
            }
            handler.postMessage(typeof text === 'string' ? text : message);
            return true;
        }
        return false;
    }

    function sendSync(message) {
        var execute = contextFunction();
        if (execute)
            return execute(message);
        var ask = nativePrompt || (typeof global.prompt === 'function' ? global.prompt : null);
        if (!ask)
            return undefined;
        var answer = ask.call(global, syncPromptPrefix + JSON.stringify(message));
        if (typeof answer !== 'string' || answer.length === 0)
            return undefined;
        var parsed;
        try {
            parsed = JSON.parse(answer);
        } catch (e) {
            return undefined;
        }
        return parsed && typeof parsed === 'object' ? parsed.value : undefined;
    }

    bridge.sendAsync = sendAsync;
    bridge.sendSync = sendSync;

    // Messages -----------------------------------------------------------------------------------

    function makeMessage(description, method, param, cbId, sync, isProperty, newMode) {
        return {
            className: description['class'],
            moduleName: description.name,
            moduleMethodName: method,
            param: param,
            cbId: cbId,
            sync: sync,
            isProperty: isProperty,
            newMode: newMode
        };
    }

    // (param, callback), (callback) or () into a parameter object and a callback or null.
    function callArguments(param, callback) {
        if (typeof param === 'function') {
            callback = param;
            param = undefined;
        }
        if (!param || typeof param !== 'object' || Array.isArray(param))
            param = {};
        return { param: param, callback: typeof callback === 'function' ? callback : null };
    }

    function nameList(value) {
        if (!Array.isArray(value))
            return [];
        return value.filter(function (name) {
            return typeof name === 'string' && name.length > 0;
        });
    }

    function asyncMethod(description, name) {
        return function (param, callback) {
            var args = callArguments(param, callback);
            var cbId = registerCallback(args.callback);
            if (!sendAsync(makeMessage(description, name, args.param, cbId, false, false, true)))
                bridge.deleteCallback(cbId);
        };
    }

    // A synchronous method returns its value. The "kiv" methods whose mode the page chooses run
    // asynchronously (answering the callback) unless the parameters say "sync": true.
    function syncMethod(description, name, alsoAsync) {
        var pageChooses = description.name === 'kiv' && paramSyncKivMethods.indexOf(name) >= 0;
        return function (param, callback) {
            var args = callArguments(param, callback);
            var asynchronous = pageChooses ? args.param.sync !== true : (alsoAsync && args.callback !== null);
            if (asynchronous) {
                var cbId = registerCallback(args.callback);
                if (!sendAsync(makeMessage(description, name, args.param, cbId, !alsoAsync || pageChooses, false, true)))
                    bridge.deleteCallback(cbId);
                return undefined;
            }
            return sendSync(makeMessage(description, name, args.param, 0, true, false, true));
        };
    }

    function defineProperty(target, description, name) {
        Object.defineProperty(target, name, {
            configurable: true,
            enumerable: true,
            get: function () {
                return sendSync(makeMessage(description, name, {}, 0, true, true, true));
            },
            // The engine writes some page facts by assignment; a written value replaces the
            // native property on this page.
            set: function (value) {
                Object.defineProperty(target, name, {
                    configurable: true, enumerable: true, writable: true, value: value
                });
            }
        });
    }

    // Puts the methods and properties of a module description onto `target`: asynchronous
    // methods ("newModeMethods") take (param, callback); synchronous ones ("newModeSyncMethods")
    // return their value; properties ("properties") are read from native code on every access.
    bridge.buildModule = function (target, description) {
        var asyncNames = nameList(description.newModeMethods);
        var syncNames = nameList(description.newModeSyncMethods);
        asyncNames.forEach(function (name) {
            if (syncNames.indexOf(name) < 0)
                target[name] = asyncMethod(description, name);
        });
        syncNames.forEach(function (name) {
            target[name] = syncMethod(description, name, asyncNames.indexOf(name) >= 0);
        });
        nameList(description.properties).forEach(function (name) {
            defineProperty(target, description, name);
        });
        return target;
    };

    // Methods of the older form, which the description does not list: with a callback the call
    // is asynchronous (the method receives its parameters with "cbId" added); without one it is
    // synchronous and returns the method's value.
    bridge.oldModeMethod = function (description, name) {
        return function (param, callback) {
            var args = callArguments(param, callback);
            if (args.callback) {
                var cbId = registerCallback(args.callback);
                if (!sendAsync(makeMessage(description, name, args.param, cbId, false, false, false)))
                    bridge.deleteCallback(cbId);
                return undefined;
            }
            return sendSync(makeMessage(description, name, args.param, 0, true, false, false));
        };
    };

    // The bridge module's own description, kept for the calls that kiv.js makes through it.
    bridge.kivDescription = { name: 'kiv', 'class': 'XQKIV' };

    bridge.initKIV = function (description) {
        if (!description || typeof description !== 'object')
            description = {};
        if (typeof description.name !== 'string')
            description.name = 'kiv';
        if (typeof description['class'] !== 'string')
            description['class'] = 'XQKIV';
        bridge.kivDescription = description;
        bridge.buildModule(kiv, description);
    };

    // A synchronous call of the "kiv" method callMethodSync.
    bridge.callKivSync = function (param) {
        return sendSync(makeMessage(bridge.kivDescription, 'callMethodSync', param, 0, true, false, true));
    };

    // An asynchronous call of the "kiv" method callMethod, answered through `callback` if given.
    bridge.callKiv = function (param, callback) {
        var cbId = registerCallback(callback);
        if (!sendAsync(makeMessage(bridge.kivDescription, 'callMethod', param, cbId, false, false, true)))
            bridge.deleteCallback(cbId);
    };

    bridge.getCallbackData = function (key) {
        return bridge.callKivSync({ methodName: 'getCallbackData', key: key });
    };

    bridge.getModuleInfo = function (name) {
        return bridge.callKivSync({ methodName: 'getModuleInfo', name: name });
    };
})(typeof globalThis !== 'undefined' ? globalThis : this);
