// Shows whether the engine's bridge object is in the page.
document.addEventListener("DOMContentLoaded", function () {
    var status = document.getElementById("status");
    status.textContent = window.kiv ? "The bridge is ready." : "Opened without the engine.";
});
