// The page half of the bridge, second part (after base.js and kiv$bridge.initKIV): native
// modules by name, the ready signal, and the page helpers that the container calls while the
// page lives (console and error forwarding, editing and viewport switches, keyboard and touch
// queries).
(function (global) {
    'use strict';

    var kiv = global.kiv;
    var bridge = global.kiv$bridge;
    if (!kiv || !bridge)
        return;

    var hasDocument = typeof global.document !== 'undefined' && global.document !== null;

    // Modules ------------------------------------------------------------------------------------

    var modules = {};
    // Names that generic code asks of any object; they never become calls of older-form methods.
    var reservedNames = ['then', 'catch', 'toJSON', 'constructor', 'valueOf', 'toString', 'inspect',
        'prototype', '__proto__'];

    function makeModule(description) {
        var target = bridge.buildModule({}, description);
        if (typeof Proxy !== 'function')
            return target;
        return new Proxy(target, {
            get: function (object, key) {
                if (typeof key !== 'string' || key in object || reservedNames.indexOf(key) >= 0)
                    return object[key];
                var method = bridge.oldModeMethod(description, key);
                object[key] = method;
                return method;
            }
        });
    }

    // The module that native code registered under `name`, or null. Asking twice answers the
    // same object for the page's lifetime.
    kiv.require = function (name) {
        if (typeof name !== 'string' || name.length === 0)
            return null;
        if (name === 'kiv')
            return kiv;
        if (Object.prototype.hasOwnProperty.call(modules, name))
            return modules[name];
        var description = bridge.getModuleInfo(name);
        if (!description || typeof description !== 'object' || typeof description['class'] !== 'string')
            return null;
        var module = makeModule(description);
        modules[name] = module;
        return module;
    };

    // Ready ---------------------------------------------------------------------------------------

    kiv.isReady = false;
    var readyListeners = [];

    // Runs `listener` once the bridge is ready (at once when it already is).
    kiv.ready = function (listener) {
        if (typeof listener !== 'function')
            return;
        if (kiv.isReady)
            listener();
        else
            readyListeners.push(listener);
    };

    // The last step of the engine's injection: the page's `kivready` function, the listeners of
    // kiv.ready and the window event "kivready".
    bridge.kivready = function () {
        kiv.isReady = true;
        var listeners = readyListeners;
        readyListeners = [];
        if (typeof global.kivready === 'function')
            global.kivready();
        listeners.forEach(function (listener) {
            listener();
        });
        if (typeof global.dispatchEvent === 'function' && typeof global.Event === 'function')
            global.dispatchEvent(new global.Event('kivready'));
    };

    // Dialogs, errors and console -------------------------------------------------------------------

    // Page alerts become the engine's alert with the localised button title.
    bridge.hookAlert = function (buttonTitle) {
        if (typeof kiv.alert !== 'function')
            return;
        global.alert = function (message) {
            kiv.alert({ title: '', msg: message === undefined ? '' : String(message), buttons: [String(buttonTitle)] });
        };
    };

    // Uncaught script errors are shown in the engine's error overlay.
    bridge.handleJsError = function () {
        if (typeof global.addEventListener !== 'function')
            return;
        global.addEventListener('error', function (event) {
            if (!event || typeof event.message !== 'string')
                return;
            bridge.callKiv({
                methodName: 'showJSErrorView',
                message: event.message,
                url: typeof event.filename === 'string' ? event.filename : '',
                line: typeof event.lineno === 'number' ? event.lineno : 1
            });
        });
    };

    function describe(value) {
        if (typeof value === 'string')
            return value;
        try {
            var text = JSON.stringify(value);
            return text === undefined ? String(value) : text;
        } catch (e) {
            return String(value);
        }
    }

    // Console output is also sent to the engine's log.
    bridge.hookConsole = function () {
        var console = global.console;
        if (!console || console.kiv$hooked)
            return;
        console.kiv$hooked = true;
        ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
            var original = typeof console[level] === 'function' ? console[level] : null;
            var forwarding = false;
            console[level] = function () {
                if (original)
                    original.apply(console, arguments);
                if (forwarding)
                    return;
                forwarding = true;
                try {
                    var content = Array.prototype.map.call(arguments, describe).join(' ');
                    bridge.callKiv({ methodName: 'log', name: level, content: content });
                } finally {
                    forwarding = false;
                }
            };
        });
    };

    // Editing and viewport ---------------------------------------------------------------------------

    var allowEditStyleId = 'kiv-allow-edit';

    // With editing off, text outside inputs and editable regions cannot be selected and long
    // presses show no callout.
    bridge.setAllowEdit = function (allow) {
        if (!hasDocument)
            return;
        var document = global.document;
        var style = document.getElementById(allowEditStyleId);
        if (allow) {
            if (style && style.parentNode)
                style.parentNode.removeChild(style);
            return;
        }
        if (style)
            return;
        style = document.createElement('style');
        style.id = allowEditStyleId;
        style.textContent = '*:not(input):not(textarea):not([contenteditable]):not([contenteditable] *)'
            + '{-webkit-user-select:none;user-select:none;-webkit-touch-callout:none;}';
        (document.head || document.documentElement).appendChild(style);
    };

    function viewportMeta() {
        if (!hasDocument || typeof global.document.querySelector !== 'function')
            return null;
        return global.document.querySelector('meta[name="viewport"]');
    }

    // Pages that are not scaled to fit get a device-width viewport unless they declare their own.
    bridge.setViewport = function () {
        if (!hasDocument || viewportMeta())
            return;
        var document = global.document;
        var meta = document.createElement('meta');
        meta.name = 'viewport';
        meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no';
        (document.head || document.documentElement).appendChild(meta);
    };

    // The initial scale of the page's viewport; 0 when the page declares none.
    bridge.getInitialScale = function () {
        var meta = viewportMeta();
        if (!meta || typeof meta.content !== 'string')
            return 0;
        var match = /initial-scale\s*=\s*([0-9.]+)/i.exec(meta.content);
        var scale = match ? parseFloat(match[1]) : NaN;
        return isFinite(scale) ? scale : 0;
    };

    // Touch and keyboard -------------------------------------------------------------------------

    // Touch listeners make WebKit apply :active styles and deliver taps without delay.
    bridge.fixWKWebViewTouch = function () {
        if (!hasDocument || typeof global.document.addEventListener !== 'function')
            return;
        global.document.addEventListener('touchstart', function () {}, { passive: true });
    };

    function isEditable(element) {
        if (!element || element.nodeType !== 1)
            return false;
        var tag = element.tagName ? element.tagName.toLowerCase() : '';
        if (tag === 'textarea' || tag === 'select')
            return true;
        if (tag === 'input') {
            var type = (element.getAttribute('type') || 'text').toLowerCase();
            return ['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'file', 'range', 'color', 'hidden']
                .indexOf(type) < 0;
        }
        return !!element.isContentEditable;
    }

    function focusedEditable() {
        if (!hasDocument)
            return null;
        var element = global.document.activeElement;
        return isEditable(element) ? element : null;
    }

    // The focused input's top and height in page coordinates, as JSON text; "" when no input has
    // the focus.
    bridge.getActiveElementFrame = function () {
        var element = focusedEditable();
        if (!element || typeof element.getBoundingClientRect !== 'function')
            return '';
        var rect = element.getBoundingClientRect();
        var scrollY = global.pageYOffset || 0;
        return JSON.stringify({ y: Math.round(rect.top + scrollY), h: Math.round(rect.height) });
    };

    // Whether a tap at (x, y) in the page's viewport should close the keyboard: an input has the
    // focus and the tap hits no input.
    bridge.shouldDismissKeyboardOnTap = function (x, y) {
        if (!focusedEditable() || typeof global.document.elementFromPoint !== 'function')
            return false;
        var target = global.document.elementFromPoint(x, y);
        for (var node = target; node; node = node.parentNode) {
            if (isEditable(node))
                return false;
            if (node.tagName && node.tagName.toLowerCase() === 'label')
                return false;
        }
        return true;
    };

    bridge.blur = function () {
        var element = focusedEditable();
        if (element && typeof element.blur === 'function')
            element.blur();
    };
})(typeof globalThis !== 'undefined' ? globalThis : this);
