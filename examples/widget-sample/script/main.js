// Shows what the engine does so far. The engine injects the bridge once the page has loaded and
// then calls kivready: the page stores a preference through the "kiv" module and reads it back,
// listens for a custom event and sends it to itself through the engine's event centre, and
// writes each answer on the page and to the console (the engine forwards console lines once its
// "log" bridge method is in).
// Opened in a plain browser, the page only says so.
document.addEventListener("DOMContentLoaded", function () {
    document.getElementById("status").textContent = "Opened without the engine.";
});

function show(id, text) {
    document.getElementById(id).textContent = text;
    console.log(id + ": " + text);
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
};
