// Shows what the engine does so far. The engine injects the bridge once the page has loaded and
// then calls kivready: the page stores a preference through the "kiv" module and reads it back,
// listens for a custom event and sends it to itself through the engine's event centre, and
// writes each answer on the page and to the console (which the engine writes to its log). A
// little later it opens the second page as a window that moves in from the right; the button
// opens it again after "Back".
// Opened in a plain browser, the page only says so.
document.addEventListener("DOMContentLoaded", function () {
    document.getElementById("status").textContent = "Opened without the engine.";
});

function show(id, text) {
    document.getElementById(id).textContent = text;
    console.log(id + ": " + text);
}

function openSecondWindow() {
    kiv.openWin({
        name: "second",
        url: "html/win.html",
        animation: { type: "movein", subType: "from_right", duration: 300 }
    });
    show("window", "kiv.openWin opened the second page.");
}

window.kivready = function () {
    show("status", "The bridge is ready.");

    kiv.setPrefs({ key: "greeting", value: "你好, widget" });
    kiv.getPrefs({ key: "greeting" }, function (ret) {
        show("status", "kiv.getPrefs answered: " + ret.value);
    });

    kiv.addEventListener({ name: "sampleping" }, function (ret) {
        show("event", "sampleping came back: " + JSON.stringify(ret));
    });
    kiv.sendEvent({ name: "sampleping", extra: { from: "index.html", sent: 1 } });

    document.getElementById("open").addEventListener("click", openSecondWindow);
    setTimeout(openSecondWindow, 1500);
};
