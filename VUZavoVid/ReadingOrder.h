#pragma once
// Keeps the order a screen reader reads and Tab walks in the order things show in. A screen reader reads a
// widget's children in the order of its list of children, and Tab follows the window's focus chain; both are the
// order the widgets were made in, which a view that makes a row again, or makes one between others, leaves behind
// the order of its layout.

class QWidget;

namespace vuzavovid {

/// Puts the widgets that `parent`'s layout holds (its sublayouts' included) in the layout's order in `parent`'s
/// list of children, moving only those out of place, and tells assistive tools when the order changed. True when
/// something moved.
bool vqReadInLayoutOrder(QWidget* parent);

/// Chains the Tab stops inside `root` one after the other in reading order: depth first over each widget's list of
/// children, a stop's own inside left to it. They follow the stop outside `root` that comes before it in the
/// window's focus chain (or start the window's chain), hidden and disabled ones included, so they take their place
/// when they show.
void vqTabInReadingOrder(QWidget* root);

}  // namespace vuzavovid
