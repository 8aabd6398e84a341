#pragma once

// The start page of a widget that runs steps one after another in the real program, each step
// reported on the console as "<prefix><name> ok <detail>" or "<prefix><name> FAILED <why>", and
// "STUCK" when it is not done within its limit (the run then goes on). A heartbeat of bridge calls
// every 100 ms measures the longest time the engine did not answer; the last line,
// "<prefix>ALL DONE longest-gap <ms> in <step>", gives it.

#include <string>
#include <string_view>

namespace xqtest {

// `steps` is the page's own script: it calls step(name, body(done), limit ms, covers) for each step
// (`covers`: the step shows a window over the start page, whose own timers WebKit then throttles,
// so the heartbeat pauses during it and the covering page measures its own timer instead) and
// may set window.kivready beforehand to its own start (which then calls startSteps()); without one
// the steps start when the bridge is ready.
inline std::string stepPage(std::string_view prefix, int defaultLimitMilliseconds, std::string_view steps)
{
    std::string page = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><p>steps</p>
<script>
var reportPrefix = ')";
    page += prefix;
    page += "', defaultStepLimit = " + std::to_string(defaultLimitMilliseconds) + ";\n";
    page += R"(function report(text) { console.log(reportPrefix + text); }
var beatSent = 0, longestGap = 0, gapStep = '', currentStep = '', beatPaused = false;
function noteGap() {
    if (beatPaused || !beatSent) return;
    var gap = Date.now() - beatSent;
    if (gap > longestGap) { longestGap = gap; gapStep = currentStep; }
}
// A bridge call every 100 ms, answered by the engine's main thread.
function heartbeat() {
    if (beatPaused) return;
    if (beatSent) { noteGap(); return; }
    beatSent = Date.now();
    kiv.getPrefs({ key: 'beat' }, function () { noteGap(); beatSent = 0; });
}
var steps = [];
function step(name, body, limit, covers) {
    steps.push({ name: name, body: body, limit: limit || defaultStepLimit, covers: !!covers });
}
function run(index) {
    if (index >= steps.length) {
        report('ALL DONE longest-gap ' + longestGap + ' in ' + gapStep);
        return;
    }
    var s = steps[index], finished = false;
    currentStep = s.name;
    beatPaused = s.covers;
    beatSent = 0;
    var watchdog = setTimeout(function () {
        if (finished) return;
        finished = true;
        report(s.name + ' STUCK');
        run(index + 1);
    }, s.limit);
    function done(ok, detail) {
        if (finished) { report(s.name + ' ANSWERED TWICE'); return; }
        finished = true;
        clearTimeout(watchdog);
        beatPaused = false;
        beatSent = 0;
        report(s.name + (ok ? ' ok ' : ' FAILED ') + String(detail || '').substring(0, 300));
        setTimeout(function () { run(index + 1); }, 0);
    }
    try { s.body(done); } catch (e) { done(false, 'threw ' + e); }
}
function startSteps() {
    setInterval(heartbeat, 100);
    run(0);
}
window.kivready = startSteps;
)";
    page += steps;
    page += "\n</script></body></html>\n";
    return page;
}

// The lines of the program's output that a step page with `prefix` reported, one a line.
inline std::string stepReport(const std::string& out, std::string_view prefix)
{
    std::string lines;
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
        lines += out.substr(at, out.find('\n', at) - at) + "\n";
    return lines;
}

} // namespace xqtest
