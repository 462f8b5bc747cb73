#pragma once

class QWidget;

// The forms were drawn where a point is a pixel: a label of Verdana 9 was laid out for text 9 pixels high.
// Their fonts are therefore given to the widgets in pixels of the panel, so that each text keeps its size
// against the box drawn for it on any desktop, while the desktop's scale factor grows the window, its art
// and its texts together. Texts that no form lays out (the menu bar, message boxes, pop-up menus) keep the
// desktop's own font.
namespace PanelFonts {

// Turns every font that the form loaded below `form` gave in points into the same number of pixels: the
// font property of the library's widgets (their own, or the class default the form left), and the fonts
// that the form set on plain Qt widgets. Fonts already in pixels and inherited fonts stay as they are.
void usePanelPixels(QWidget* form);

} // namespace PanelFonts
