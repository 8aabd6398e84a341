// Tap feedback: an element with the attribute "tapmode" carries the class named by the
// attribute's value ("active" when the value is empty) while a finger or the mouse presses it.
// kiv.parseTapmode() wires every such element of the page that is not wired yet; pages call it
// again after adding elements.
(function (global) {
    'use strict';

    var kiv = global.kiv;
    if (!kiv)
        return;

    var defaultClass = 'active';
    var wiredMark = 'kiv$tapmode';

    function pressClass(element) {
        var value = element.getAttribute('tapmode');
        return value && value.trim().length > 0 ? value.trim() : defaultClass;
    }

    function classNames(element) {
        return pressClass(element).split(/\s+/);
    }

    function press(element) {
        var list = element.classList;
        if (list)
            classNames(element).forEach(function (name) { list.add(name); });
    }

    function release(element) {
        var list = element.classList;
        if (list)
            classNames(element).forEach(function (name) { list.remove(name); });
    }

    function wire(element) {
        if (element[wiredMark])
            return;
        element[wiredMark] = true;
        var down = function () { press(element); };
        var up = function () { release(element); };
        element.addEventListener('touchstart', down, { passive: true });
        element.addEventListener('touchend', up, { passive: true });
        element.addEventListener('touchcancel', up, { passive: true });
        element.addEventListener('touchmove', up, { passive: true });
        element.addEventListener('mousedown', down);
        element.addEventListener('mouseup', up);
        element.addEventListener('mouseleave', up);
    }

    kiv.parseTapmode = function () {
        var document = global.document;
        if (!document || typeof document.querySelectorAll !== 'function')
            return 0;
        var elements = document.querySelectorAll('[tapmode]');
        for (var i = 0; i < elements.length; ++i)
            wire(elements[i]);
        return elements.length;
    };
})(typeof globalThis !== 'undefined' ? globalThis : this);
