#pragma once

namespace xqtest {

// Puts the main run loop on its manual clock for one test, with nothing left over from before.
// At destruction everything still pending is dropped (not run: it may refer to the test's
// objects, gone by then) and the loop returns to real time.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(double seconds);
    void drain();
    // Seconds since the clock was set up.
    double elapsed() const;

private:
    double m_start;
};

} // namespace xqtest
