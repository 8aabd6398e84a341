#pragma once

// The sizes every action sheet shares, recomputed by each sheet's creation from its frame: the
// button width W, the row height H and the corner radius R. Main thread only.
struct XQActionSheetMetrics {
    double buttonWidth = 0;
    double rowHeight = 55;
    double cornerRadius = 12;

    static XQActionSheetMetrics& current();
    // From a sheet's frame size: W is the whole part of the shorter side less 16.
    static void computeForSize(double width, double height);
};
