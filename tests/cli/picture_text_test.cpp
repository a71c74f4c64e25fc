// SPDX-License-Identifier: MIT
// The tool's own text drawing (picture_text.h) against Qt's, with which the program's window draws
// the same labels and with which the pictures were drawn before: every kind of text the pictures
// show, in the panel's face and the history's, in each alignment, at boxes that put the glyphs on
// every subpixel position, over a plain and a patterned background, must come out pixel for pixel
// as QPainter::drawText draws it on Qt's offscreen platform.

#include <gtest/gtest.h>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "form_description.h"
#include "form_fonts.h"
#include "picture_text.h"

namespace {

using picturetext::Align;

// The labels under the meters, the key's numbers and words, and time ticks with every digit.
std::vector<std::string> texts() {
    std::vector<std::string> all(frontend::kLabelTexts.begin(), frontend::kLabelTexts.end());
    for (const char* text :
         {"\u221213 | \u22121", "\u221229 | \u221217", "\u221244 | \u221232", "dBFS", "band | L R",
          "no filter", "0 s", "5 s", "15 s", "120 s", "3600 s", "1234567890 s"}) {
        all.emplace_back(text);
    }
    return all;
}

struct FaceCase {
    const char* name;
    QFont font;
    double pixelSize;
};

std::vector<FaceCase> faces() {
    QFont history = frontend::meterLabelFont();
    history.setPixelSize(10);
    // The form's points at the 96 dots per inch of Qt's offscreen screen.
    return {{"panel labels", frontend::meterLabelFont(), frontend::kFontPoints * 96.0 / 72.0},
            {"history", history, 10.0}};
}

QImage background(bool patterned) {
    QImage image(96, 32, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    if (patterned) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(
                    x, y,
                    qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 90) % 256));
            }
        }
    }
    return image;
}

int flagsOf(Align align) {
    const int horizontal = align == Align::Left     ? Qt::AlignLeft
                           : align == Align::Centre ? Qt::AlignHCenter
                                                    : Qt::AlignRight;
    return horizontal | Qt::AlignVCenter;
}

TEST(PictureText, DrawsAsQtDraws) {
    for (const FaceCase& face : faces()) {
        std::string error;
        const std::unique_ptr<picturetext::Face> own = picturetext::Face::open(
            std::string(frontend::kFontFamily), face.pixelSize, true, error);
        ASSERT_TRUE(own) << error;
        const QFontMetrics metrics(face.font);
        EXPECT_EQ(own->lineHeight(), metrics.height()) << face.name;
        std::vector<std::string> mismatches;
        for (const std::string& text : texts()) {
            const QString qtext = QString::fromStdString(text);
            ASSERT_EQ(own->advance(text), metrics.horizontalAdvance(qtext))
                << face.name << ", \"" << text << "\"";
            const int width = own->advance(text);
            for (const Align align : {Align::Left, Align::Centre, Align::Right}) {
                // Widths from a little too narrow (which clips) to wider, odd and even, at
                // whole-pixel steps of the left edge; heights that fit, centre on a half pixel,
                // and clip.
                for (int extra = -2; extra <= 5; ++extra) {
                    for (const int height : {own->lineHeight(), own->lineHeight() + 7, 8}) {
                        for (const bool patterned : {false, true}) {
                            const QRect box(3 + extra % 2, 5, width + extra, height);
                            const QRgb colour = patterned ? qRgb(0x30, 0xE0, 0x60) : 0xFFC8C8C8u;
                            QImage expected = background(patterned);
                            QImage drawn = expected.copy();
                            {
                                QPainter painter(&expected);
                                painter.setFont(face.font);
                                painter.setPen(QColor::fromRgb(colour));
                                painter.drawText(box, flagsOf(align), qtext);
                            }
                            own->draw(drawn, box, align, text, colour);
                            if (drawn != expected) {
                                mismatches.push_back(
                                    std::string(face.name) + ", \"" + text + "\", align " +
                                    std::to_string(static_cast<int>(align)) + ", box " +
                                    std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
                                    std::to_string(box.width()) + "x" +
                                    std::to_string(box.height()) +
                                    (patterned ? ", patterned" : ", black"));
                            }
                        }
                    }
                }
            }
        }
        EXPECT_TRUE(mismatches.empty())
            << mismatches.size()
            << " differ, first: " << (mismatches.empty() ? "" : mismatches.front());
    }
}

}  // namespace
