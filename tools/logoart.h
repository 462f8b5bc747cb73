#pragma once

#include <QImage>

// The maker's plate of the front panel and the application icon.
class LogoArt
{
public:
    // 384×200 with alpha; the front panel shows only (0, 50, 200, 75), and of that the left 188
    // columns, of which the plate keeps to the left 174 to stay inside the section's frame.
    static QImage logo(int scale = 1);
    // A square icon of `size` pixels with alpha.
    static QImage icon(int size);
};
