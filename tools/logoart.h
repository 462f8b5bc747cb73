#pragma once

#include <QImage>

// The maker's plate of the front panel and the application icon.
class LogoArt
{
public:
    // 384×200 with alpha; the front panel shows only (0, 50, 200, 75), and of that the left 188 columns.
    static QImage logo();
    // A square icon of `size` pixels with alpha.
    static QImage icon(int size);
};
