#pragma once
// Keeps the keyboard focus where a person sees it in a scroll area: the control that has the focus is scrolled
// into view when the area is shown and whenever the focus moves to a control inside it, however it moved (Tab,
// a click, the program, the window becoming active again).

class QAbstractScrollArea;
class QScrollArea;

namespace vuzavovid {

/// Makes `area` keep its focused control in view, once the layout has placed it, scrolling no more than it
/// needs to show the control whole (with the area's usual room round it). A second call for the same area does
/// nothing; it lasts as long as the area.
void vqKeepFocusInView(QScrollArea* area);

/// Makes `area` no Tab stop of its own: a screen reader has nothing to say of a scroll area, so Tab goes straight
/// to the controls in it. The keys still scroll it: Page Up, Page Down and the arrows a focused control inside
/// leaves unused pass up to the area, and a click on the page (not on a control) gives the area the focus, so a
/// page with no control in it scrolls from the keyboard too.
void vqScrollWithoutTabStop(QAbstractScrollArea* area);

}  // namespace vuzavovid
