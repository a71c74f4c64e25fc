// SPDX-License-Identifier: MIT
#pragma once

// The texts of analyser-levels' pictures, rasterised by the tool itself.
//
// Qt draws text only through a font database that comes with a QGuiApplication on a platform
// plugin; a command-line tool must run where there is neither (a build server, a container, a
// machine without the plugin installed). So the tool finds the face with fontconfig, rasterises
// it with FreeType and lays it out and blends it exactly as Qt's raster engine does for these
// short single-line labels (fontconfig's hinting and antialiasing, design advances with Qt's
// subpixel glyph positions, Qt's baseline and alignment arithmetic, its blend of 8-bit glyph
// masks). The pictures so come out as the program's window would draw the same texts, and the
// same as before the tool did without Qt's text.

#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <string_view>

namespace picturetext {

// Where a text stands across its box; vertically it is always centred.
enum class Align { Left, Centre, Right };

// One face at one size, as fontconfig chooses it for a family name. Not thread-safe; allocates.
class Face {
  public:
    // The installed face nearest to `family` (a sans-serif one when there is no such family) at
    // `pixelSize`, bold or regular. Null with one line in `error` when there is none.
    static std::unique_ptr<Face> open(const std::string& family, double pixelSize, bool bold,
                                      std::string& error);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // The width of `utf8` in whole pixels, as QFontMetrics::horizontalAdvance gives it.
    int advance(std::string_view utf8);
    // The height of a line in whole pixels, as QFontMetrics::height gives it.
    int lineHeight() const;

    // Draws `utf8` in `colour` into `image` (Format_RGB32) in `box`, aligned as asked, as
    // QPainter::drawText(box, alignment, text) draws it: clipped to the box when it does not fit.
    void draw(QImage& image, const QRect& box, Align align, std::string_view utf8, QRgb colour);

    struct State;

  private:
    explicit Face(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace picturetext
