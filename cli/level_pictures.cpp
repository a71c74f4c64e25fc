// SPDX-License-Identifier: MIT
#include "level_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

#include "ascii_name.h"
#include "file_output.h"
#include "form_description.h"
#include "level_history.h"
#include "list_order.h"
#include "meter_layout.h"
#include "picture_text.h"
#include "plain_controls.h"
#include "qt_image_lists.h"
#include "qt_text.h"

namespace levelpictures {

namespace {

// The history's names and numbers are smaller than the panel's labels: a row band is 12 pixels.
constexpr int kHistoryTextPx = 10;
// The form's face is given in points; Qt draws the program's window at 96 dots per inch.
constexpr double kFormDotsPerInch = 96.0;

// Qt's remarks about its own doings mean nothing to someone who asked for a picture; only real
// failures get through.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "analyser-levels: %s\n", message.toLocal8Bit().constData());
    }
}

std::string asciiName(const QString& name) {
    return cli::AsciiName(name.toUtf8().toStdString());
}

// Every entry as shown, and as it may be typed in ASCII.
std::string nameList(const std::vector<std::string>& entries) {
    QStringList names;
    for (const std::string& entry : entries) {
        names << QStringLiteral("\"%1\" (%2)")
                     .arg(QString::fromStdString(entry),
                          QString::fromStdString(cli::AsciiName(entry)));
    }
    return names.join(QStringLiteral(", ")).toLocal8Bit().toStdString();
}

// The entry named `name`, as shown or in ASCII, whatever its case; nothing when the list has none.
std::optional<std::string> chosen(const std::vector<std::string>& entries, const QString& name) {
    for (const std::string& entry : entries) {
        if (QString::compare(QString::fromStdString(entry), name, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    for (const std::string& entry : entries) {
        if (cli::AsciiName(entry) == asciiName(name)) {
            return entry;
        }
    }
    return std::nullopt;
}

// The picture as PNG, written so that a failed write leaves nothing broken behind.
std::optional<std::string> writePng(const QImage& image, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("png"));
    if (!writer.write(image)) {
        return "cannot write " + path + ": " + writer.errorString().toLocal8Bit().toStdString();
    }
    return cli::WriteFileSafely(
        path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

// A band without a filter: its column dark, with a grey cross at its foot.
void markAbsent(QImage& panel, int band) {
    const int left = meterlayout::columnLeft(band);
    const int bottom = meterlayout::kColumnY0 + meterlayout::kFrameHeight - 1;
    QPainter painter(&panel);
    painter.fillRect(left, meterlayout::kColumnY0, meterlayout::kFrameWidth,
                     meterlayout::kFrameHeight, Qt::black);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    const int top = bottom - meterlayout::kFrameWidth + 1;
    const int right = left + meterlayout::kFrameWidth - 1;
    painter.drawLine(left + 2, top + 2, right - 2, bottom - 2);
    painter.drawLine(left + 2, bottom - 2, right - 2, top + 2);
}

}  // namespace

struct Pictures::State {
    // The tool draws its texts itself (picture_text.h): no QGuiApplication, no platform plugin.
    std::unique_ptr<picturetext::Face> labelFace;
    std::unique_ptr<picturetext::Face> historyFace;

    frontend::ImageList il = frontend::loadIL();
    frontend::ImageList ilm = frontend::loadILM();
    // The form's appearance controls as plain values, and the surfaces the composition works in.
    frontend::PlainControls controls;

    Request request;
    std::vector<levelhistory::Frames> history;
    QImage panel;

    // The form's bold face at the panel's size and at the history's. False, with one line in
    // `error`, when no face can be found.
    bool openFaces(std::string& error) {
        qInstallMessageHandler(&quietMessages);
        const std::string family(frontend::kFontFamily);
        labelFace = picturetext::Face::open(family, frontend::kFontPoints * kFormDotsPerInch / 72.0,
                                            true, error);
        if (labelFace) {
            historyFace = picturetext::Face::open(family, kHistoryTextPx, true, error);
        }
        return labelFace && historyFace;
    }

    // The meter panel as the library painted it, with the labels under the meters drawn as the
    // form's labels draw themselves (centred in their places, in the bold face, in the scheme's
    // colour), and a band without a filter marked as absent.
    QImage grabPanel() const {
        const platform::ImageSurface& surface = controls.panel();
        QImage image(reinterpret_cast<const uchar*>(surface.data()), surface.width(),
                     surface.height(), static_cast<qsizetype>(surface.width()) * 4,
                     QImage::Format_RGB32);
        image = image.copy();
        const frontend::Rgb colour = controls.labelColour();
        for (int i = 0; i < meterlayout::kLabels; ++i) {
            labelFace->draw(image,
                            QRect(meterlayout::labelLeft(i), meterlayout::labelTop(i),
                                  meterlayout::kLabelWidth, meterlayout::kLabelHeight),
                            picturetext::Align::Centre,
                            frontend::kLabelTexts[static_cast<std::size_t>(i)],
                            qRgb(colour.red, colour.green, colour.blue));
        }
        for (int band = 0; band < pegelwerk::kBandCount; ++band) {
            if (!request.bandBuilt[static_cast<std::size_t>(band)]) {
                markAbsent(image, band);
            }
        }
        return image;
    }
};

Pictures::Pictures(std::unique_ptr<State> state) : state_(std::move(state)) {}
Pictures::~Pictures() = default;

std::optional<std::vector<std::string>> Pictures::names(Names which, std::string&) {
    return which == Names::Schemes ? frontend::ColourListEntries(frontend::loadIL())
                                   : frontend::MaskListEntries(frontend::loadILM());
}

std::unique_ptr<Pictures> Pictures::start(const Request& request, const ShowDisplay& show,
                                          std::string& error) {
    auto s = std::make_unique<State>();
    s->request = request;
    frontend::PlainControls& c = s->controls;

    const std::vector<std::string> schemes = frontend::ColourListEntries(s->il);
    const QString scheme = request.scheme ? QString::fromLocal8Bit(*request.scheme)
                                          : frontend::toQString(frontend::kDefaultScheme);
    const std::optional<std::string> schemeEntry = chosen(schemes, scheme);
    if (!schemeEntry) {
        error = "unknown scheme \"" + scheme.toLocal8Bit().toStdString() + "\"; the schemes are " +
                nameList(schemes);
        return nullptr;
    }
    const std::vector<std::string> masks = frontend::MaskListEntries(s->ilm);
    const QString mask = request.mask ? QString::fromLocal8Bit(*request.mask)
                                      : frontend::toQString(frontend::kDefaultMask);
    const std::optional<std::string> maskEntry = chosen(masks, mask);
    if (!maskEntry) {
        error = "unknown mask \"" + mask.toLocal8Bit().toStdString() + "\"; the masks are " +
                nameList(masks);
        return nullptr;
    }
    c.scheme = *schemeEntry;
    c.mask = *maskEntry;
    c.points = request.points;
    c.invert = request.invert;
    // The composition hands its strip and panel over once: the run's appearance is fixed.
    c.receiver = [&show](const frontend::DisplayHandover& d) {
        show({d.sourceDc, d.destDc, d.x0, d.y0, d.gap, d.width, d.height, d.steps});
    };
    frontend::AnsichtEinstellen(c, s->il, s->ilm);
    c.receiver = nullptr;

    if (!s->openFaces(error)) {
        return nullptr;
    }
    return std::unique_ptr<Pictures>(new Pictures(std::move(s)));
}

void Pictures::afterPaint(long buffer, const pegelwerk::PaintedFrames& frames) {
    State& s = *state_;
    if (s.request.historyPath) {
        levelhistory::Frames row{};
        for (std::size_t m = 0; m < row.size(); ++m) {
            row[m] = static_cast<std::uint8_t>(frames[m]);
        }
        s.history.push_back(row);
    }
    if (s.request.panelPath && s.request.panelAfterBuffer == buffer) {
        s.panel = s.grabPanel();
    }
}

std::optional<std::string> Pictures::finish() {
    State& s = *state_;
    if (s.request.panelPath) {
        if (s.panel.isNull()) {
            if (s.request.panelAfterBuffer) {
                return "--at: the recording ends before buffer " +
                       std::to_string(*s.request.panelAfterBuffer);
            }
            s.panel = s.grabPanel();
        }
        if (auto failure = writePng(s.panel, *s.request.panelPath)) {
            return failure;
        }
    }
    if (s.request.historyPath) {
        if (s.history.empty()) {
            return "no whole buffer to draw the history of";
        }
        levelhistory::Style style;
        const frontend::LookupResult strip = s.il.find("B " + s.controls.scheme);
        if (strip.found()) {
            style.colours = levelhistory::frameColours(frontend::imageOf(strip.entry->picture));
        }
        style.face = s.historyFace.get();
        style.built = s.request.bandBuilt;
        style.widthPx = s.request.historyWidthPx;
        const QImage picture = levelhistory::drawHistory(s.history, s.request.sampleRateHz, style);
        if (auto failure = writePng(picture, *s.request.historyPath)) {
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace levelpictures
