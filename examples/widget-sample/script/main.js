// Shows what the engine does so far. The engine injects the bridge once the page has loaded and
// then calls kivready: the page stores a preference through the "kiv" module and reads it back,
// listens for a custom event and sends it to itself through the engine's event centre, and
// writes each answer on the page and to the console (which the engine writes to its log). A
// little later it opens the second page as a window that moves in from the right; the button
// opens it again after "Back". It also writes a file in its own folder ("fs://") and reads it
// back, keeps a value in the engine's global data, and opens its sub-widget (wgt/) on a button:
// the sub-widget's "Close and answer" closes it and answers the openWidget call.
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

    kiv.writeFile({ path: "fs://sample/note.txt", data: "written at " + new Date().toISOString() }, function (ret, err) {
        if (!ret || !ret.status) {
            show("file", "kiv.writeFile failed: " + JSON.stringify(err));
            return;
        }
        kiv.readFile({ path: "fs://sample/note.txt" }, function (ret, err) {
            show("file", ret && ret.status ? "fs://sample/note.txt reads: " + ret.data
                : "kiv.readFile failed: " + JSON.stringify(err));
        });
    });

    var opened = (kiv.getGlobalData({ key: "sampleOpened" }) || 0) + 1;
    kiv.setGlobalData({ key: "sampleOpened", value: opened });
    show("storage", "kiv.getGlobalData: this page was shown " + opened + " time(s) in this run.");

    document.getElementById("openWidget").addEventListener("click", function () {
        kiv.openWidget({ id: "A6000000000002", wgtParam: { from: "index.html" } }, function (ret, err) {
            show("widget", err ? "kiv.openWidget failed: " + JSON.stringify(err)
                : "The sub-widget closed and answered: " + JSON.stringify(ret));
        });
        show("widget", "kiv.openWidget opened the sub-widget.");
    });
    document.getElementById("open").addEventListener("click", openSecondWindow);
    setTimeout(openSecondWindow, 1500);
};
