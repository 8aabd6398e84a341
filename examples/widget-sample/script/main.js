// Shows the engine's bridge at work. The engine injects the bridge once the page has loaded and
// then calls kivready: the page stores a preference through the "kiv" module, reads it back and
// shows the answer. Opened in a plain browser, the page only says so.
document.addEventListener("DOMContentLoaded", function () {
    document.getElementById("status").textContent = "Opened without the engine.";
});

window.kivready = function () {
    var status = document.getElementById("status");
    status.textContent = "The bridge is ready.";
    kiv.setPrefs({ key: "greeting", value: "你好, widget" });
    kiv.getPrefs({ key: "greeting" }, function (ret) {
        status.textContent = "kiv.getPrefs answered: " + ret.value;
    });
};
