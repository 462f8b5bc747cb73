#pragma once

// The forms were drawn on a desktop where a point is a pixel (72 dpi): a label of Verdana 9 was laid out for
// text 9 pixels high. Linux desktops give a point 96/72 of a pixel, which made every text of the forms a
// third larger than the box drawn for it, and clipped it. The editor therefore renders fonts at the forms'
// resolution. The fonts keep their point sizes, so the forms, Qt Designer and the widget library see the
// same fonts as before.
//
// Texts that no form lays out (the menu bar, message boxes, pop-up menus) use the desktop's own font, which
// the desktop gives in points for its own resolution; that font is handed on in pixels, so that it keeps the
// size the desktop meant.
class FormResolution
{
public:
    static constexpr int kDesignDpi = 72;
    // The resolution Qt renders points at on Linux desktops; larger screens scale by device pixels instead.
    static constexpr int kDesktopDpi = 96;

    // Before the application object exists: Qt takes the font resolution once, when it sets up its screens.
    static void prepare();
    // After: the application's default font in pixels, at the size the desktop meant for it.
    static void keepDesktopFontSize();
};
