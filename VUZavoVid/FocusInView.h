#pragma once
// Keeps the keyboard focus where a person sees it in a scroll area: the control that has the focus is scrolled
// into view when the area is shown and whenever the focus moves to a control inside it, however it moved (Tab,
// a click, the program, the window becoming active again).

class QScrollArea;

namespace vuzavovid {

/// Makes `area` keep its focused control in view, once the layout has placed it, scrolling no more than it
/// needs to show the control whole (with the area's usual room round it). A second call for the same area does
/// nothing; it lasts as long as the area.
void vqKeepFocusInView(QScrollArea* area);

}  // namespace vuzavovid
