#pragma once

class QPalette;
class QWidget;

// The colours the forms were drawn for: dark text on the light art. The front panel, the setlist window and
// the dialogs keep them whatever the desktop's theme, which would otherwise give their static texts its own
// text colour (light text on a dark theme all but vanishes on the light art). The menu bar and message boxes
// are the desktop's and follow its theme.
namespace PanelPalette {

QPalette palette();
// Gives `widget` and everything in it the panel's colours, every role set, so that a later change of the
// desktop's palette passes it by; and keeps its static texts clear of the edge they are aligned to,
// where the forms place them on their boxes' borders.
void keep(QWidget* widget);

} // namespace PanelPalette
