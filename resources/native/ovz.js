// The framework of native pages: turns a page script into calls of the engine's hooks
// (native_hooks.create, set, get, call, listen, contentLoaded, destroy, load, loadAndExecute) and
// answers the engine through kiv$__vm. A ".qnt" page is a script written against the small element
// API below (see the README, "Native pages"). Creates and attribute or style sets whose values are
// primitive, appends and listener changes do not call the engine one by one: they wait, in the
// page's order, and reach it together through the $batch hook (a stream of numbers and the texts
// it names), before any other hook is called, when a list of them is full, and at the latest when
// the script now running returns to the engine.
(function (global) {
    'use strict';

    var hooks = global.native_hooks;
    var nextRef = 1;
    // By ref; nothing else answers a lookup (no names of an object prototype).
    var elements = Object.create(null);
    var pageListeners = {};
    var startHandlers = [];

    // The page may replace these globals; the framework keeps the originals.
    var resolved = Promise.resolve();
    var then = Promise.prototype.then;

    // Operations waiting for the engine, in the page's order, as one list of numbers and the texts
    // they name (each written in the list as its length, the texts themselves kept in order and
    // sent joined as one string):
    //   1 create:  ref, tag, count, count × (name, value)
    //   2 append:  ref, parent ref, index (-1: the end)
    //   3 set:     ref, count, count × (name, value)
    //   4 listen:  ref, event, 1 or 0
    // Refs are the element numbers; a value is a kind and a payload: 0 null, 1 false, 2 true,
    // 3 a text (its length), 4 a number (itself). The list is a Float64Array, written in place and
    // handed to the engine as it is, with room for `firstRoom` numbers; `room` is its length. An
    // operation that would start with less than `headroom` numbers left sends what waits first, so
    // that a page of thousands of elements reaches the engine in lists of one size, the two of
    // them reused (a list grown by doubling cost a fresh zeroed list and a copy at every step, and
    // the script engine's collector counted every one); only an operation bigger than that, or one
    // made while another is read, grows the list. A send hands its list over and the writing goes
    // on in another, as what the engine does may queue more. The texts wait in a plain array that
    // is kept, read up to `textCount`.
    // A template element's append goes on its own (see send), so it ends a segment: what waits
    // before it, and its own texts.
    var CREATE = 1, APPEND = 2, SET = 3, LISTEN = 4;
    var Float64 = global.Float64Array;
    var typedSet = Float64.prototype.set;
    var join = Array.prototype.join;
    var slice = Array.prototype.slice;
    var firstRoom = 4096;
    var headroom = 256;
    var room = firstRoom;
    var ops = new Float64(room);
    var at = 0;
    // A list of the first size that a send has given back, for the next send to write on in.
    var spare = null;
    var firstTexts = 2048;
    var texts = new Array(firstTexts);
    var textCount = 0;
    // {end, text, element, parent, index} of each template append waiting.
    var segments = [];
    var sendQueued = false;

    // Page code may run while an operation's props are read (a getter, the toString of a style
    // value): the operations it makes wait until that one is written, and then follow it (in their
    // long forms), so that the two never write over each other. `writing` counts the operations
    // being read; `deferred` holds what waits for them.
    var writing = 0;
    var deferred = [];
    var runningDeferred = false;

    // In order, each after the one before it has reached the engine (one that sends what waits
    // does not run those after it meanwhile).
    function runDeferred() {
        if (runningDeferred)
            return;
        runningDeferred = true;
        try {
            while (writing === 0 && deferred.length > 0)
                deferred.shift()();
        } finally {
            runningDeferred = false;
        }
    }

    // Runs `fn` now, or once the operations being read are written.
    function afterWriting(fn) {
        if (writing > 0)
            deferred.push(fn);
        else
            fn();
    }

    // What waits, made outside the functions that defer it: a function made inside one would give
    // every call of it a scope of its own to keep its variables in.
    function later(fn, a, b, c) {
        return function () {
            fn(a, b, c);
        };
    }

    function createLongForm(ref, tag, attributes) {
        hooks.create(ref, tag, longProps(attributes));
    }

    function setLongForm(ref, props) {
        hooks.set(ref, props);
    }

    function destroyLongForm(ref) {
        hooks.destroy(ref);
    }

    // A throw while an operation's props were read (their texts from `mark` on): nothing of the
    // operation stays, and what waited for it runs.
    function abandonRead(mark) {
        writing--;
        textCount = mark;
        runDeferred();
    }

    // The tags of template elements (the engine's list): a list's "cell" and the like. The engine
    // clones such an element for each item from its description, which its append carries.
    var templateTags = {};
    (hooks.templateTags || []).forEach(function (tag) {
        templateTags[tag] = true;
    });

    // The pairs of `props` from `w` on (each name, kind, payload; undefined values left out, as the
    // hooks' conversion leaves them out, and a style object as its text), their count at
    // `counted`: the end, or -1 when a value is of another type (then the caller drops the
    // texts written since it began). Written out in one function: in the interpreter a call costs
    // more than the writes.
    function pairs(w, props, counted, mark) {
        var s = ops;
        var count = 0;
        // Page code run meanwhile waits (see `writing`); a throw leaves nothing of the operation.
        writing++;
        try {
            for (var name in props) {
                var given = props[name];
                if (given === undefined)
                    continue;
                // (Each type test written out as `typeof given === ...`: the script engine
                // tests that form without comparing texts.)
                if (typeof given !== 'string' && name === 'style')
                    given = styleText(given);
                if (w + 3 > room)
                    s = grow(w + 3);
                texts[textCount++] = name;
                s[w] = name.length;
                if (typeof given === 'string') {
                    s[w + 1] = 3;
                    texts[textCount++] = given;
                    s[w + 2] = given.length;
                } else if (typeof given === 'number') {
                    s[w + 1] = 4;
                    s[w + 2] = given;
                } else if (typeof given === 'boolean') {
                    s[w + 1] = given ? 2 : 1;
                    s[w + 2] = 0;
                } else if (given === null) {
                    s[w + 1] = 0;
                    s[w + 2] = 0;
                } else {
                    writing--;
                    return -1;
                }
                w += 3;
                count++;
            }
        } catch (error) {
            abandonRead(mark);
            throw error;
        }
        writing--;
        s[counted] = count;
        return w;
    }

    // A list of numbers of at least `size`, holding what the list held (the entries before `at`
    // and those the operation being written has written since).
    function grow(size) {
        var bigger = room * 2;
        while (bigger < size)
            bigger *= 2;
        var list = new Float64(bigger);
        typedSet.call(list, ops);
        ops = list;
        room = bigger;
        return list;
    }

    // The list, with room for an operation of `size` numbers to start at `at`: what waits is sent
    // first when the room left is short (see `headroom`). Called as an operation starts, before
    // it reads `at` and `textCount`: a send sets both back (and what the engine does meanwhile
    // may queue more).
    function roomFor(size) {
        if (at > 0 && writing === 0)
            send();
        return at + size > room ? grow(at + size) : ops;
    }

    // The texts waiting, joined; none wait after.
    function takeTexts() {
        var text = textCount === 0 ? '' : join.call(slice.call(texts, 0, textCount), '');
        if (textCount > firstTexts)
            texts = new Array(firstTexts);
        textCount = 0;
        return text;
    }

    // The props of a create in its long form.
    function longProps(attributes) {
        var props = {};
        for (var name in attributes) {
            var given = attributes[name];
            props[name] = name === 'style' && typeof given !== 'string' ? styleText(given) : given;
        }
        return props;
    }

    function queued() {
        if (!sendQueued)
            scheduleSend();
    }

    function send() {
        // (While an operation is read its list is in use: what page code asks of the engine then
        // goes before what waits.)
        if (writing > 0)
            return;
        runDeferred();
        if (at === 0 && segments.length === 0)
            return;
        // What the engine does with the operations may queue more (a sub-tree made by a cell of a
        // list): those wait in a list of their own.
        var numbers = ops, end = at, waiting = segments, last = takeTexts();
        ops = spare !== null ? spare : new Float64(firstRoom);
        spare = null;
        room = firstRoom;
        at = 0;
        segments = [];
        var start = 0;
        for (var i = 0; i < waiting.length; i++) {
            var segment = waiting[i];
            if (segment.end > start)
                hooks.$batch(numbers, start, segment.end, segment.text);
            var props = { parent: segment.parent, elements: describe(segment.element) };
            if (segment.index >= 0)
                props.index = segment.index;
            rawSet(segment.element.ref, props);
            start = segment.end;
        }
        if (end > start)
            hooks.$batch(numbers, start, end, last);
        if (numbers.length === firstRoom)
            spare = numbers;
    }

    // {id, type, attributes, events, children}: what the engine clones a template element from.
    function describe(element) {
        var attributes = {};
        var given = element.attributes;
        for (var name in given) {
            var value = given[name];
            if (value === undefined)
                continue;
            attributes[name] = name === 'style' && typeof value !== 'string' ? styleText(value) : value;
        }
        var events = [];
        for (var event in element.listeners) {
            if (element.listeners[event].length > 0)
                events.push(event);
        }
        var children = [];
        for (var i = 0; i < element.children.length; i++)
            children.push(describe(element.children[i]));
        return { id: element.ref, type: element.tag, attributes: attributes, events: events, children: children };
    }

    // The hot paths (createElement, appendChild) write to the list themselves and schedule the
    // send only for the first operation that waits: a page's script runs its first hundreds of
    // calls in the script engine's interpreter, where every call and step counts.
    function scheduleSend() {
        sendQueued = true;
        then.call(resolved, function () {
            sendQueued = false;
            send();
        });
    }


    // The engine's own set, for a template's append.
    var rawSet = hooks.set;

    // A set waits when every value is a string, number, boolean or null (undefined ones left out,
    // as set's conversion leaves them out); otherwise it goes at once, after what waits.
    function setProps(element, props) {
        if (writing > 0) {
            deferred.push(later(setProps, element, props));
            return;
        }
        var s = at + 3 + headroom > room ? roomFor(3) : ops;
        var mark = textCount;
        var w = at;
        s[w] = SET;
        s[w + 1] = element.refNumber;
        s[w + 2] = 0;
        var end = pairs(w + 3, props, w + 2, mark);
        if (end < 0) {
            textCount = mark;
            runDeferred();
            hooks.set(element.ref, props);
            return;
        }
        at = end;
        queued();
        if (deferred.length > 0)
            runDeferred();
    }

    function listen(element, name, flag) {
        if (writing > 0) {
            deferred.push(later(listen, element, name, flag));
            return;
        }
        var s = at + 4 + headroom > room ? roomFor(4) : ops;
        var w = at;
        s[w] = LISTEN;
        s[w + 1] = element.refNumber;
        texts[textCount++] = name;
        s[w + 2] = name.length;
        s[w + 3] = flag ? 1 : 0;
        at = w + 4;
        if (!sendQueued)
            scheduleSend();
    }

    // Every other hook call, the framework's and the page's own, first sends what waits, so that
    // the engine sees the calls in the page's order.
    ['create', 'set', 'get', 'call', 'listen', 'contentLoaded', 'destroy', 'load', 'loadAndExecute'].forEach(
        function (name) {
            var hook = hooks[name];
            if (typeof hook !== 'function')
                return;
            hooks[name] = function () {
                send();
                return hook.apply(hooks, arguments);
            };
        });

    function add(table, name, fn) {
        (table[name] = table[name] || []).push(fn);
    }

    function remove(table, name, fn) {
        var list = table[name];
        if (!list)
            return 0;
        for (var i = list.length - 1; i >= 0; i--) {
            if (!fn || list[i] === fn)
                list.splice(i, 1);
        }
        return list.length;
    }

    // Every handler of the list runs, whichever throws: the first exception goes on to the engine,
    // which reports it, once they all have run.
    function run(list, args) {
        var answer;
        if (!list)
            return answer;
        list = list.slice();
        var failed = false;
        var failure;
        for (var i = 0; i < list.length; i++) {
            try {
                answer = list[i].apply(null, args);
            } catch (e) {
                if (!failed) {
                    failed = true;
                    failure = e;
                }
            }
        }
        if (failed)
            throw failure;
        return answer;
    }

    function styleText(style) {
        if (typeof style !== 'object' || style === null)
            return String(style);
        var parts = [];
        for (var name in style)
            parts.push(name + ':' + style[name]);
        return parts.join(';');
    }

    // One component of the page, by its ref. Its listeners and methods tables are made with the
    // first entry.
    function Element(tag, ref, number) {
        this.tag = tag;
        this.ref = ref;
        // The ref as the list of waiting operations carries it.
        this.refNumber = number;
        this.parent = null;
        this.children = [];
        this.listeners = null;
        this.methods = null;
        // The attributes as the page gave them (for a template's description): the object given
        // to createElement until a set makes the element a copy of its own.
        this.attributes = null;
        this.ownAttributes = false;
    }

    function remember(element, props) {
        if (typeof props !== 'object' || props === null)
            return;
        if (!element.ownAttributes) {
            var own = {};
            for (var given in element.attributes)
                own[given] = element.attributes[given];
            element.attributes = own;
            element.ownAttributes = true;
        }
        for (var name in props)
            element.attributes[name] = props[name];
    }

    Element.prototype.setAttribute = function (name, value) {
        var props = {};
        props[name] = value;
        remember(this, props);
        setProps(this, props);
        if (this.context2d)
            this.context2d.sized(props);
        return this;
    };

    Element.prototype.setAttributes = function (attributes) {
        if (typeof attributes !== 'object' || attributes === null) {
            afterWriting(later(setLongForm, this.ref, attributes));
        } else {
            remember(this, attributes);
            setProps(this, attributes);
            if (this.context2d)
                this.context2d.sized(attributes);
        }
        return this;
    };

    Element.prototype.getAttribute = function (name) {
        return hooks.get(this.ref, name);
    };

    // A text ("width: 10px; color: red") or an object of CSS names to values.
    Element.prototype.setStyle = function (style) {
        return this.setAttribute('style', styleText(style));
    };

    // The deepest the engine lets a tree of elements nest (its top counts as the first level).
    var maxTreeDepth = typeof hooks.maxTreeDepth === 'number' ? hooks.maxTreeDepth : 512;

    function hierarchyError(message) {
        var error = new Error(message);
        error.name = 'HierarchyRequestError';
        return error;
    }

    // Throws, as a document does, when `child` may not go into `parent`: it is the parent or one
    // of its ancestors (the tree would close on itself), or the tree would nest deeper than the
    // engine allows. The subtree is walked without recursion, and only when the child has one.
    function checkInsert(parent, child) {
        var levels = 0;
        for (var at = parent; at; at = at.parent) {
            if (at === child)
                throw hierarchyError(child === parent ? 'an element cannot be its own child'
                                                      : 'an element cannot become a child of its own descendant');
            if (++levels >= maxTreeDepth)
                throw hierarchyError('the element tree would nest deeper than ' + maxTreeDepth + ' levels');
        }
        if (child.children.length === 0)
            return;
        var pending = [child], depths = [1];
        while (pending.length > 0) {
            var element = pending.pop(), depth = depths.pop();
            if (levels + depth > maxTreeDepth)
                throw hierarchyError('the element tree would nest deeper than ' + maxTreeDepth + ' levels');
            var children = element.children;
            for (var i = 0; i < children.length; i++) {
                pending[pending.length] = children[i];
                depths[depths.length] = depth + 1;
            }
        }
    }

    // At `index` among the children (the end without one). An ancestor of this element (or itself)
    // or a child that would nest the tree too deep is refused with a HierarchyRequestError, the
    // tree unchanged.
    Element.prototype.appendChild = function (child, index) {
        checkInsert(this, child);
        if (child.parent)
            child.parent.removeChild(child);
        var children = this.children;
        var place = typeof index === 'number' && index >= 0 && index < children.length ? index : -1;
        if (place < 0)
            children[children.length] = child;
        else
            children.splice(place, 0, child);
        child.parent = this;
        if (writing > 0) {
            // In its long form, once the operation being read is written.
            var props = templateTags[child.tag] === true ? { parent: this.ref, elements: describe(child) }
                                                         : { parent: this.ref };
            if (place >= 0)
                props.index = place;
            deferred.push(later(setLongForm, child.ref, props));
        } else if (templateTags[child.tag] === true) {
            segments[segments.length] = { end: at, text: takeTexts(), element: child, parent: this.ref, index: place };
        } else {
            var s = at + 4 + headroom > room ? roomFor(4) : ops;
            var w = at;
            s[w] = APPEND;
            s[w + 1] = child.refNumber;
            s[w + 2] = this.refNumber;
            s[w + 3] = place;
            at = w + 4;
        }
        if (!sendQueued)
            scheduleSend();
        return child;
    };

    Element.prototype.removeChild = function (child) {
        var at = this.children.indexOf(child);
        if (at < 0)
            return child;
        this.children.splice(at, 1);
        child.parent = null;
        afterWriting(later(setLongForm, child.ref, { parent: '$remove' }));
        return child;
    };

    // fn(event) receives the engine's event record; what it returns goes back to the engine.
    Element.prototype.addEventListener = function (name, fn) {
        var table = this.listeners;
        if (!table)
            table = this.listeners = {};
        var list = table[name];
        if (list) {
            list.push(fn);
            if (list.length > 1)
                return this;
        } else {
            table[name] = [fn];
        }
        listen(this, typeof name === 'string' ? name : String(name), true);
        return this;
    };

    Element.prototype.removeEventListener = function (name, fn) {
        if (this.listeners && this.listeners[name] && remove(this.listeners, name, fn) === 0)
            listen(this, String(name), false);
        return this;
    };

    // A component method: a synchronous one answers at once, an asynchronous one through
    // callback(ret, err).
    Element.prototype.call = function (method, param, callback) {
        return hooks.call(this.ref, method, param === undefined ? null : param, callback || null);
    };

    // A method the component may call on the page ($_method).
    Element.prototype.defineMethod = function (name, fn) {
        if (!this.methods)
            this.methods = {};
        this.methods[name] = fn;
        return this;
    };

    Element.prototype.destroy = function () {
        if (this.parent) {
            var at = this.parent.children.indexOf(this);
            if (at >= 0)
                this.parent.children.splice(at, 1);
            this.parent = null;
        }
        forget(this);
        afterWriting(later(destroyLongForm, this.ref));
    };

    // An element leaves with its subtree; a canvas's graphics object (not a child) goes with it.
    function forget(element) {
        delete elements[element.ref];
        if (element.context2d)
            element.context2d.graphics.destroy();
        for (var i = 0; i < element.children.length; i++)
            forget(element.children[i]);
    }

    var document = {
        body: null,

        // Waits in the batch unless a value is not a string, number, boolean, null or undefined
        // (create converts it): then the create goes to the engine at once, in its long form. An
        // undefined value is left out, as create's conversion leaves it out.
        createElement: function (tag, attributes) {
            var number = nextRef++;
            var ref = '' + number;
            var element = new Element(tag, ref, number);
            var end = -1;
            if (writing > 0) {
                // In its long form, once the operation being read is written.
                deferred.push(later(createLongForm, ref, tag, attributes));
            } else {
                var mark = textCount;
                if (typeof tag === 'string') {
                    var s = at + 4 + headroom > room ? roomFor(4) : ops;
                    var w = at;
                    mark = textCount;
                    s[w] = CREATE;
                    s[w + 1] = number;
                    texts[textCount++] = tag;
                    s[w + 2] = tag.length;
                    s[w + 3] = 0;
                    end = pairs(w + 4, attributes, w + 3, mark);
                }
                if (end < 0) {
                    textCount = mark;
                    runDeferred();
                    hooks.create(ref, tag, longProps(attributes));
                } else {
                    at = end;
                    if (!sendQueued)
                        scheduleSend();
                    if (deferred.length > 0)
                        runDeferred();
                }
            }
            element.attributes = attributes;
            // (By the number: the same key as the ref, found without reading a text.)
            elements[number] = element;
            if (tag === 'body')
                document.body = element;
            return element;
        },

        // A style element holding the sheet's text.
        addStyleSheet: function (css, attributes) {
            var props = { textContent: css };
            for (var name in attributes || {})
                props[name] = attributes[name];
            return document.createElement('style', props);
        },

        getElementByRef: function (ref) {
            return elements[ref] || null;
        },

        // The tree is complete: the engine places and lays out the body.
        contentLoaded: function () {
            hooks.contentLoaded(null);
        },

        load: function (path) {
            return hooks.load(path);
        },

        loadAndExecute: function (path, preFix, postFix) {
            return hooks.loadAndExecute(path, preFix || '', postFix || '');
        }
    };

    var page = {
        // fn() runs when the page starts, after its script.
        onStart: function (fn) {
            startHandlers.push(fn);
        },

        // Page events: "onShow", "onHide", "onResize" ({size}), "onTabItemTap" (item).
        on: function (name, fn) {
            add(pageListeners, name, fn);
        },

        off: function (name, fn) {
            remove(pageListeners, name, fn);
        },

        // For lists without a cell child: fn(listRef, type, item, row) answers the new cell's ref.
        createCell: null,
        updateCell: null
    };

    // The 2D context of a "canvas" element: canvas.getContext('2d') records the page's drawing as
    // actions of a graphics object ("$graphics") bound to the canvas. What a frame draws goes to the
    // engine in one "flush" when the canvas asks for it at its next display frame ("auto-flush", on
    // while drawing waits and off again after a frame with nothing to send), or at once by
    // ctx.flush(); getImageData and putImageData send what waits first.
    var canvasLimit = 100000; // waiting actions past this are sent at once
    var canvasDefaults = {
        fillStyle: '#000000', strokeStyle: '#000000', font: '10px sans-serif', globalAlpha: 1,
        globalCompositeOperation: 'source-over', imageSmoothingEnabled: true, imageSmoothingQuality: 'low',
        lineCap: 'butt', lineJoin: 'miter', lineWidth: 1, miterLimit: 10, lineDashOffset: 0, shadowBlur: 0,
        shadowOffsetX: 0, shadowOffsetY: 0, shadowColor: 'rgba(0, 0, 0, 0)', textAlign: 'start',
        textBaseline: 'alphabetic'
    };
    // The values a keyword property takes; any other is ignored, as a browser's canvas ignores it.
    var canvasKeywords = {
        globalCompositeOperation: ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over',
            'destination-in', 'destination-out', 'destination-atop', 'lighter', 'copy', 'xor', 'multiply',
            'screen', 'overlay', 'darken', 'lighten', 'color-dodge', 'color-burn', 'hard-light', 'soft-light',
            'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity'],
        imageSmoothingQuality: ['low', 'medium', 'high'],
        lineCap: ['butt', 'round', 'square'],
        lineJoin: ['miter', 'round', 'bevel'],
        textAlign: ['start', 'end', 'left', 'right', 'center'],
        textBaseline: ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom']
    };

    // A gradient as the engine takes it for a fill style: {type, x0, y0, x1, y1[, r0, r1], stops}.
    function CanvasGradient(description) {
        this.description = description;
    }
    CanvasGradient.prototype.addColorStop = function (offset, color) {
        this.description.stops.push([Number(offset), String(color)]);
    };

    function CanvasContext(canvas) {
        this.canvas = canvas;
        this.graphics = document.createElement('$graphics', { parent: canvas.ref });
        this.clearRecording();
        this.state = {};
        this.dash = [];
        this.saved = [];
        this.waiting = false;
        var context = this;
        canvas.defineMethod('flush', function () {
            context.frame();
        });
    }

    // What waits is kept as numbers, the form the engine reads without a JSON text or an object
    // per action: per action its name's index in `names`, its element count plus 16 times the
    // mask of its elements that are no number, then the elements, a number as it is and any
    // other value (a text, a gradient, a dash list) as its index in `values`.
    CanvasContext.prototype.clearRecording = function () {
        this.ops = [];
        this.names = [];
        this.nameIndex = {};
        this.values = [];
        this.recorded = 0;
    };

    CanvasContext.prototype.record = function (name, arg) {
        var ops = this.ops, at = ops.length, index = this.nameIndex[name];
        if (index === undefined) {
            index = this.nameIndex[name] = this.names.length;
            this.names.push(name);
        }
        var count = arg.length < 16 ? arg.length : 15, mask = 0;
        ops[at] = index;
        for (var i = 0; i < count; i++) {
            var value = arg[i];
            if (typeof value === 'number') {
                ops[at + 2 + i] = value;
            } else {
                mask |= 1 << i;
                ops[at + 2 + i] = this.values.length;
                this.values.push(value);
            }
        }
        ops[at + 1] = count + 16 * mask;
        if (++this.recorded >= canvasLimit)
            this.flush();
        else if (!this.waiting) {
            this.waiting = true;
            this.canvas.setAttribute('auto-flush', 'true');
        }
    };

    // Sends what waits in one crossing: the numbers as one Float64Array, which crosses as its
    // bytes.
    CanvasContext.prototype.flush = function () {
        if (this.recorded === 0)
            return;
        var param = { ops: new Float64Array(this.ops), names: this.names, values: this.values };
        this.clearRecording();
        this.graphics.call('flush', param);
    };

    // The canvas's display frame: what waits goes; a frame with nothing to send stops the frames.
    CanvasContext.prototype.frame = function () {
        if (this.recorded > 0) {
            this.flush();
        } else if (this.waiting) {
            this.waiting = false;
            this.canvas.setAttribute('auto-flush', 'false');
        }
    };

    // A canvas given a size starts over, as a browser's does: the drawing still waiting (which the
    // resize erases) and the state go, so that the state read is the state the next drawing uses.
    CanvasContext.prototype.sized = function (props) {
        if (!('width' in props || 'height' in props || 'canvasw' in props || 'canvash' in props))
            return;
        this.clearRecording();
        this.state = {};
        this.dash = [];
        this.saved = [];
    };


    ['beginPath', 'closePath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'bezierCurveTo', 'arc', 'arcTo', 'rect',
        'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText', 'rotate',
        'scale', 'translate', 'transform', 'setTransform'].forEach(function (name) {
        // A call with a number that is not finite does nothing, as in a browser's canvas.
        CanvasContext.prototype[name] = function () {
            var arg = [];
            for (var i = 0; i < arguments.length; i++) {
                var value = arguments[i];
                if (typeof value === 'number' && value - value !== 0)
                    return;
                arg[i] = value;
            }
            this.record(name, arg);
        };
    });

    // image: an element that is an image source (canvas, image, $imagebitmap) or its ref.
    CanvasContext.prototype.drawImage = function (image) {
        var arg = [image !== null && typeof image === 'object' ? image.ref : String(image)];
        for (var i = 1; i < arguments.length; i++) {
            var value = arguments[i];
            if (typeof value === 'number' && value - value !== 0)
                return;
            arg[i] = value;
        }
        this.record('drawImage', arg);
    };

    CanvasContext.prototype.save = function () {
        var state = {};
        for (var name in this.state)
            state[name] = this.state[name];
        this.saved.push({ state: state, dash: this.dash });
        this.record('save', []);
    };

    CanvasContext.prototype.restore = function () {
        var saved = this.saved.pop();
        if (saved) {
            this.state = saved.state;
            this.dash = saved.dash;
        }
        this.record('restore', []);
    };

    // An odd list is taken twice over; a list with a negative or non-finite length is ignored.
    CanvasContext.prototype.setLineDash = function (list) {
        var dash = [];
        for (var i = 0; list && i < list.length; i++) {
            var length = Number(list[i]);
            if (!isFinite(length) || length < 0)
                return;
            dash.push(length);
        }
        if (dash.length % 2)
            dash = dash.concat(dash);
        this.dash = dash;
        this.record('setLineDash', [dash]);
    };

    CanvasContext.prototype.getLineDash = function () {
        return this.dash.slice();
    };

    CanvasContext.prototype.createLinearGradient = function (x0, y0, x1, y1) {
        return new CanvasGradient({ type: 'linear', x0: Number(x0), y0: Number(y0), x1: Number(x1), y1: Number(y1),
            stops: [] });
    };

    CanvasContext.prototype.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
        return new CanvasGradient({ type: 'radial', x0: Number(x0), y0: Number(y0), r0: Number(r0), x1: Number(x1),
            y1: Number(y1), r1: Number(r1), stops: [] });
    };

    // Pixels as the engine keeps them: R, G, B, A, colour premultiplied by alpha.
    CanvasContext.prototype.getImageData = function (x, y, width, height) {
        this.flush();
        var buffer = this.graphics.call('getImageData', { x: x, y: y, width: width, height: height });
        return { data: new Uint8ClampedArray(buffer instanceof ArrayBuffer ? buffer : 0),
            width: Math.abs(Math.trunc(width)) || 0, height: Math.abs(Math.trunc(height)) || 0 };
    };

    CanvasContext.prototype.createImageData = function (width, height) {
        if (width !== null && typeof width === 'object') {
            height = width.height;
            width = width.width;
        }
        width = Math.abs(Math.trunc(width)) || 0;
        height = Math.abs(Math.trunc(height)) || 0;
        return { data: new Uint8ClampedArray(width * height * 4), width: width, height: height };
    };

    CanvasContext.prototype.putImageData = function (image, x, y, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
        this.flush();
        var param = { data: image && image.data, x: x, y: y, width: image && image.width, height: image && image.height };
        if (arguments.length >= 7) {
            param.dirtyX = dirtyX;
            param.dirtyY = dirtyY;
            param.dirtyWidth = dirtyWidth;
            param.dirtyHeight = dirtyHeight;
        }
        this.graphics.call('putImageData', param);
    };

    // The engine measures no text: there are no metrics to answer.
    CanvasContext.prototype.measureText = function () {
        return undefined;
    };

    CanvasContext.prototype.createPattern = function () {
        return null;
    };

    CanvasContext.prototype.isPointInPath = function () {
        return false;
    };

    CanvasContext.prototype.isPointInStroke = function () {
        return false;
    };

    // A property set is recorded when a browser's canvas would take the value; reads answer the
    // value last taken (saved and restored with save and restore).
    function canvasValue(name, value) {
        if (canvasKeywords[name])
            return canvasKeywords[name].indexOf(value) >= 0 ? value : undefined;
        var fallback = canvasDefaults[name];
        if (typeof fallback === 'boolean')
            return !!value;
        if (typeof fallback === 'number') {
            var number = Number(value);
            if (!isFinite(number) || (name === 'globalAlpha' && (number < 0 || number > 1))
                || ((name === 'lineWidth' || name === 'miterLimit') && number <= 0)
                || (name === 'shadowBlur' && number < 0))
                return undefined;
            return number;
        }
        if (value instanceof CanvasGradient)
            return name === 'fillStyle' ? value : undefined;
        return String(value);
    }

    Object.keys(canvasDefaults).forEach(function (name) {
        Object.defineProperty(CanvasContext.prototype, name, {
            get: function () {
                return name in this.state ? this.state[name] : canvasDefaults[name];
            },
            set: function (value) {
                var taken = canvasValue(name, value);
                if (taken === undefined)
                    return;
                this.state[name] = taken;
                if (taken instanceof CanvasGradient) {
                    var description = {};
                    for (var key in taken.description)
                        description[key] = taken.description[key];
                    description.stops = taken.description.stops.slice();
                    taken = description;
                }
                this.record(name, [taken]);
            }
        });
    });

    // The canvas's 2D context ('2d' only), made once.
    Element.prototype.getContext = function (type) {
        if (this.tag !== 'canvas' || type !== '2d')
            return null;
        if (!this.context2d)
            this.context2d = new CanvasContext(this);
        return this.context2d;
    };

    global.document = document;
    global.page = page;
    // An entry of the engine into the page: what the page made waits no longer than the entry.
    function entry(fn) {
        return function () {
            try {
                return fn.apply(this, arguments);
            } finally {
                send();
            }
        };
    }

    global.kiv$__vm = {
        $_start: entry(function () {
            run(startHandlers, []);
        }),

        $_notify: entry(function (ref, name, param) {
            if (ref === null || ref === undefined)
                return run(pageListeners[name], [param]);
            var element = elements[ref];
            return element && element.listeners ? run(element.listeners[name], [param]) : undefined;
        }),

        $_method: entry(function (ref, name, param) {
            var element = elements[ref];
            var fn = element && element.methods && element.methods[name];
            return fn ? fn(param) : undefined;
        }),

        $_createCell: entry(function () {
            return page.createCell ? page.createCell.apply(null, arguments) : undefined;
        }),

        $_updateCell: entry(function () {
            if (page.updateCell)
                page.updateCell.apply(null, arguments);
        })
    };
})(this);
