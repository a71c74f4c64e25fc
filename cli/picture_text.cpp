// SPDX-License-Identifier: MIT
#include "picture_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace picturetext {

namespace {

// Qt keeps text positions in 26.6 fixed point and converts to and from floating point at fixed
// places; the same conversions here put every glyph on the same pixel and subpixel as Qt does.
struct Fixed {
    int v = 0;  // 1/64 pixel

    static Fixed fromReal(double r) { return {static_cast<int>(r * 64.0)}; }
    static Fixed fromInt(int i) { return {i * 64}; }
    double toReal() const { return v / 64.0; }
    Fixed floor() const { return {v & -64}; }
    int floorInt() const { return floor().v / 64; }
    int roundInt() const { return ((v + 32) & -64) / 64; }
    friend Fixed operator+(Fixed a, Fixed b) { return {a.v + b.v}; }
    friend Fixed operator-(Fixed a, Fixed b) { return {a.v - b.v}; }
    // Rounded to nearest, as Qt divides its fixed-point numbers.
    friend Fixed operator/(Fixed a, Fixed b) {
        const bool negative = (a.v < 0) != (b.v < 0);
        const long long n = std::llabs(a.v);
        const long long d = std::llabs(b.v);
        const int quotient = static_cast<int>(((n << 6) + (d >> 1)) / d);
        return {negative ? -quotient : quotient};
    }
};

// Qt's blend of a glyph's coverage onto a pixel: the colour scaled by the coverage over the pixel
// scaled by what is left, two 8-bit channels at a time, rounded as Qt rounds.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

std::uint32_t blendPixel(std::uint32_t dst, std::uint32_t src, std::uint32_t coverage) {
    const std::uint32_t s = byteMul(src, coverage);
    return s + byteMul(dst, (~s) >> 24);
}

enum class Hinting { None, Light, Full };

struct Mask {
    int left = 0;  // of the bitmap, right of the pen position
    int top = 0;   // of the bitmap, above the baseline
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width × height, 0…255
};

// A glyph of a shaped line: how far it moves the pen, and how far it sits off the pen.
struct Placed {
    FT_UInt glyph;
    Fixed advance;
    Fixed xOffset;
};

}  // namespace

struct Face::State {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double pixelSize = 0;
    Hinting hinting = Hinting::Light;
    bool antialias = true;
    bool autohint = false;
    bool embolden = false;
    Fixed ascent;
    Fixed descent;
    // Where glyphs sit at subpixel positions, Qt's FreeType engine draws them at quarters of a
    // pixel.
    int subpixelPositions = 1;
    std::map<std::pair<FT_UInt, int>, Mask> masks;

    hb_font_t* shaper = nullptr;

    ~State() {
        if (shaper != nullptr) {
            hb_font_destroy(shaper);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    bool subpixelPositioning() const { return hinting != Hinting::Full && antialias; }

    int loadFlags() const {
        int flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
        if (hinting == Hinting::None) {
            flags |= FT_LOAD_NO_HINTING;
        } else if (!antialias) {
            flags |= FT_LOAD_TARGET_MONO;
        } else {
            flags |= hinting == Hinting::Light ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_NORMAL;
        }
        if (autohint) {
            flags |= FT_LOAD_FORCE_AUTOHINT;
        }
        return flags;
    }

    // The glyph's advance: the unhinted one where glyphs sit at subpixel positions, else the
    // hinted one in whole pixels.
    Fixed advance(FT_UInt glyph) const {
        if (subpixelPositioning()) {
            FT_Set_Transform(face, nullptr, nullptr);
            if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) {
                return {};
            }
            return {static_cast<int>(face->glyph->linearHoriAdvance >> 10)};
        }
        FT_Set_Transform(face, nullptr, nullptr);
        if (FT_Load_Glyph(face, glyph, loadFlags()) != 0) {
            return {};
        }
        if (embolden) {
            FT_GlyphSlot_Embolden(face->glyph);
        }
        return {static_cast<int>((face->glyph->advance.x + 32) & -64)};
    }

    // The coverage of `glyph` with its origin moved right by `shift` 64ths of a pixel.
    Mask render(FT_UInt glyph, int shift) {
        const auto key = std::make_pair(glyph, shift);
        if (auto found = masks.find(key); found != masks.end()) {
            return found->second;
        }
        Mask mask;
        FT_Vector delta{antialias ? shift : 0, 0};
        FT_Set_Transform(face, nullptr, &delta);
        if (FT_Load_Glyph(face, glyph, loadFlags()) == 0) {
            if (embolden) {
                FT_GlyphSlot_Embolden(face->glyph);
            }
            const FT_Render_Mode mode = !antialias                  ? FT_RENDER_MODE_MONO
                                        : hinting == Hinting::Light ? FT_RENDER_MODE_LIGHT
                                                                    : FT_RENDER_MODE_NORMAL;
            if (FT_Render_Glyph(face->glyph, mode) == 0) {
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                mask.left = face->glyph->bitmap_left;
                mask.top = face->glyph->bitmap_top;
                mask.width = static_cast<int>(bitmap.width);
                mask.height = static_cast<int>(bitmap.rows);
                mask.coverage.resize(static_cast<std::size_t>(mask.width * mask.height));
                for (int y = 0; y < mask.height; ++y) {
                    const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
                    for (int x = 0; x < mask.width; ++x) {
                        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
                        mask.coverage[static_cast<std::size_t>(y * mask.width + x)] =
                            mono ? ((row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0) : row[x];
                    }
                }
            }
        }
        FT_Set_Transform(face, nullptr, nullptr);
        masks.emplace(key, mask);
        return mask;
    }

    // The subpixel position a glyph at `x` is drawn at, in 64ths of a pixel.
    int subpixelShift(Fixed x) const {
        if (subpixelPositions <= 1 || x.v == 0) {
            return 0;
        }
        // A 64th added first, so that a position just under a quarter lands on it.
        const Fixed fraction{(x - x.floor() + Fixed{1}).v * subpixelPositions};
        return (fraction.floor() / Fixed::fromInt(subpixelPositions)).v;
    }

    // Qt takes a line's ascent and descent from the font's tables, not from FreeType's rounded
    // ones: from the horizontal header, overridden by OS/2's Windows (or, where the font asks
    // for it, typographic) values, scaled and rounded to 1/64 pixel.
    void lineMetrics() {
        const auto scaled = [this](long units) {
            const long long scaledUnits = std::llround(static_cast<double>(units) * pixelSize);
            return Fixed{static_cast<int>((scaledUnits * 64 * 64 + face->units_per_EM * 32) /
                                          (face->units_per_EM * 64))};
        };
        ascent = {static_cast<int>(face->size->metrics.ascender)};
        descent = {static_cast<int>(-face->size->metrics.descender)};
        if (const auto* hhea =
                static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
            hhea != nullptr && (hhea->Ascender != 0 || hhea->Descender != 0)) {
            ascent = scaled(hhea->Ascender);
            descent = scaled(-hhea->Descender);
        }
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 == nullptr || os2->version == 0xFFFF) {
            return;
        }
        constexpr unsigned kUseTypoMetrics = 0x80;
        if ((os2->fsSelection & kUseTypoMetrics) != 0) {
            if (os2->sTypoAscender != 0 || os2->sTypoDescender != 0) {
                ascent = scaled(os2->sTypoAscender);
                descent = scaled(-os2->sTypoDescender);
            }
        } else if (os2->usWinAscent != 0 || os2->usWinDescent != 0) {
            ascent = scaled(os2->usWinAscent);
            descent = scaled(os2->usWinDescent);
        }
    }

    // The glyphs of `utf8` as Qt shapes them: HarfBuzz picks them (ligatures such as "fi"
    // included) and moves them by the font's kerning, over the advances Qt's engine gives.
    std::vector<Placed> shape(std::string_view utf8) const {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0,
                           static_cast<int>(utf8.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shaper, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<Placed> placed;
        for (unsigned int i = 0; i < count; ++i) {
            const FT_UInt glyph = info[i].codepoint;
            const int kerning =
                position[i].x_advance - hb_font_get_glyph_h_advance(shaper, info[i].codepoint);
            placed.push_back({glyph, advance(glyph) + Fixed{kerning}, Fixed{position[i].x_offset}});
        }
        hb_buffer_destroy(buffer);
        return placed;
    }

    static Fixed width(const std::vector<Placed>& glyphs) {
        Fixed sum;
        for (const Placed& glyph : glyphs) {
            sum = sum + glyph.advance;
        }
        return sum;
    }

    // How far the ink of `glyph` reaches past its advance, in whole pixels, as Qt measures it
    // from the hinted glyph's box (a line's natural width includes it for its last glyph).
    int overhang(FT_UInt glyph) const {
        FT_Set_Transform(face, nullptr, nullptr);
        if (FT_Load_Glyph(face, glyph, loadFlags()) != 0) {
            return 0;
        }
        if (embolden) {
            FT_GlyphSlot_Embolden(face->glyph);
        }
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        const long right = (metrics.horiBearingX + metrics.width + 63) & -64;
        const long advance = (face->glyph->advance.x + 32) & -64;
        return static_cast<int>(std::max(0L, right - advance) / 64);
    }
};

Face::Face(std::unique_ptr<State> state) : state_(std::move(state)) {}
Face::~Face() = default;

std::unique_ptr<Face> Face::open(const std::string& family, double pixelSize, bool bold,
                                 std::string& error) {
    auto s = std::make_unique<State>();
    s->pixelSize = pixelSize;
    // A configuration of its own, released when the face has been found: the process's shared
    // one (which Qt may use too) is neither loaded nor kept alive by the tool.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        error = "fontconfig cannot start";
        return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    FcChar8* file = nullptr;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match != nullptr) {
            FcPatternDestroy(match);
        }
        error = "no font for \"" + family + "\" is installed";
        return nullptr;
    }
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcBool flag = FcTrue;
    if (FcPatternGetBool(match, FC_ANTIALIAS, 0, &flag) == FcResultMatch) {
        s->antialias = flag != FcFalse;
    }
    int hintStyle = FC_HINT_SLIGHT;
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &hintStyle);
    s->hinting = hintStyle == FC_HINT_NONE     ? Hinting::None
                 : hintStyle == FC_HINT_SLIGHT ? Hinting::Light
                                               : Hinting::Full;
    if (FcPatternGetBool(match, FC_HINTING, 0, &flag) == FcResultMatch && flag == FcFalse) {
        s->hinting = Hinting::None;
    }
    if (FcPatternGetBool(match, FC_AUTOHINT, 0, &flag) == FcResultMatch) {
        s->autohint = flag != FcFalse;
    }
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &flag) == FcResultMatch) {
        s->embolden = flag != FcFalse;
    }
    const std::string path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);

    if (FT_Init_FreeType(&s->library) != 0 ||
        FT_New_Face(s->library, path.c_str(), index, &s->face) != 0) {
        error = "cannot read the font " + path;
        return nullptr;
    }
    const auto size = static_cast<FT_F26Dot6>(Fixed::fromReal(pixelSize).v);
    if (FT_Set_Char_Size(s->face, size, size, 0, 0) != 0) {
        error = "cannot scale the font " + path;
        return nullptr;
    }
    s->lineMetrics();
    // HarfBuzz works in the same 1/64 pixel as Qt gives it.
    hb_face_t* shapingFace = hb_ft_face_create_referenced(s->face);
    s->shaper = hb_font_create(shapingFace);
    hb_face_destroy(shapingFace);
    hb_font_set_scale(s->shaper, static_cast<int>(size), static_cast<int>(size));
    s->subpixelPositions = s->subpixelPositioning() ? 4 : 1;
    return std::unique_ptr<Face>(new Face(std::move(s)));
}

int Face::advance(std::string_view utf8) {
    return State::width(state_->shape(utf8)).roundInt();
}

int Face::lineHeight() const {
    return state_->ascent.roundInt() + state_->descent.roundInt();
}

void Face::draw(QImage& image, const QRect& box, Align align, std::string_view utf8, QRgb colour) {
    State& s = *state_;
    const std::vector<Placed> glyphs = s.shape(utf8);
    const double width = State::width(glyphs).toReal();
    const double height = (s.ascent + s.descent).toReal();
    const double xOffset = align == Align::Left     ? 0.0
                           : align == Align::Centre ? (box.width() - width) / 2
                                                    : box.width() - width;
    const double yOffset = (box.height() - height) / 2;
    const double left = box.x() + xOffset;
    const double top = box.y() + yOffset;

    // Qt clips to the box only when the line does not fit in it, the ink its last glyph puts
    // past its advance included.
    const double naturalWidth = width + (glyphs.empty() ? 0 : s.overhang(glyphs.back().glyph));
    const bool clipped = naturalWidth > box.width() || height > box.height();
    QRect area = image.rect();
    if (clipped) {
        area &= box;
    }

    // The line's pen position and baseline, through Qt's conversions.
    const Fixed penX = Fixed::fromReal(Fixed::fromReal(left).toReal());
    const Fixed baseline = Fixed::fromReal((Fixed::fromReal(top) + s.ascent).toReal());
    Fixed x = penX;
    for (const Placed& placed : glyphs) {
        const FT_UInt glyph = placed.glyph;
        const int shift = s.subpixelShift(x + placed.xOffset);
        const Mask mask = s.render(glyph, shift);
        const int x0 = (x + placed.xOffset).floorInt() + mask.left;
        const int y0 = baseline.roundInt() - mask.top;
        for (int my = 0; my < mask.height; ++my) {
            const int py = y0 + my;
            if (py < area.top() || py > area.bottom()) {
                continue;
            }
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(py));
            for (int mx = 0; mx < mask.width; ++mx) {
                const int px = x0 + mx;
                const std::uint32_t coverage =
                    mask.coverage[static_cast<std::size_t>(my * mask.width + mx)];
                if (px < area.left() || px > area.right() || coverage == 0) {
                    continue;
                }
                row[px] = coverage == 255 ? colour : blendPixel(row[px], colour, coverage);
            }
        }
        x = x + placed.advance;
    }
}

}  // namespace picturetext
