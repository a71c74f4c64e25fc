// SPDX-License-Identifier: MIT
#include "level_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <utility>
#include <vector>

#include "appearance.h"
#include "appearance_lists.h"
#include "ascii_name.h"
#include "file_output.h"
#include "level_history.h"
#include "meter_labels.h"
#include "meter_layout.h"
#include "picture_box.h"
#include "qt_image_lists.h"
#include "qt_text.h"

namespace levelpictures {

namespace {

// The panel of the form and the hidden boxes the composition works in. The hidden boxes take the
// size of the pictures given them; only the panel's size matters.
constexpr QSize kPanelSize(meterlayout::kPanelWidth, meterlayout::kPanelHeight);
constexpr QSize kStripBoxSize(meterlayout::kStripWidth, meterlayout::kStripHeight);
constexpr QSize kMaskBoxSize(meterlayout::kMaskWidth, meterlayout::kMaskHeight);

// The history's names and numbers are smaller than the panel's labels: a row band is 12 pixels.
constexpr int kHistoryTextPx = 10;

// Qt's remarks about its own set-up (no runtime folder, an offscreen platform that cannot do
// this or that) mean nothing to someone who asked for a picture; only real failures get through.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "analyser-levels: %s\n", message.toLocal8Bit().constData());
    }
}

std::string asciiName(const QString& name) {
    return cli::AsciiName(name.toUtf8().toStdString());
}

// Every entry as shown, and as it may be typed in ASCII.
std::string nameList(const QComboBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << QStringLiteral("\"%1\" (%2)")
                     .arg(list->itemText(i), QString::fromStdString(asciiName(list->itemText(i))));
    }
    return names.join(QStringLiteral(", ")).toLocal8Bit().toStdString();
}

// Selects the entry named `name`, as shown or in ASCII, whatever its case. False when the list has
// none.
bool select(QComboBox* list, const QString& name) {
    int index = list->findText(name, Qt::MatchFixedString);
    for (int i = 0; i < list->count() && index < 0; ++i) {
        if (asciiName(list->itemText(i)) == asciiName(name)) {
            index = i;
        }
    }
    if (index < 0) {
        return false;
    }
    list->setCurrentIndex(index);
    return true;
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
    // QApplication keeps references to its arguments for its whole life. Only the program name is
    // passed: the tool's own arguments are not Qt's to interpret.
    int argc = 1;
    char programName[16] = "analyser-levels";
    char* argv[2] = {programName, nullptr};
    std::unique_ptr<QApplication> app;

    frontend::ImageList il;
    frontend::ImageList ilm;
    // Owns every widget below; goes before the application does.
    std::unique_ptr<QWidget> form;
    frontend::AppearanceControls controls;

    Request request;
    std::vector<levelhistory::Frames> history;
    QImage panel;

    // The meter panel with its labels drawn over it, at its own size whatever scale the
    // environment sets for screens; a band without a filter is marked as absent.
    QImage grabPanel() const {
        QImage image(kPanelSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        controls.picVU->render(&painter, QPoint(), QRegion(QRect(QPoint(), kPanelSize)),
                               QWidget::DrawChildren);
        painter.end();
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

std::unique_ptr<Pictures::State> Pictures::startForm() {
    auto s = std::make_unique<State>();

    // A picture never needs a screen, and it must come out the same on every machine: Qt's
    // offscreen platform at its own scale, whatever the environment would choose.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_FONT_DPI");
    qInstallMessageHandler(&quietMessages);
    s->app = std::make_unique<QApplication>(s->argc, s->argv);

    s->il = frontend::loadIL();
    s->ilm = frontend::loadILM();

    // The form's controls, as real widgets: the composition reads and writes nothing else.
    s->form = std::make_unique<QWidget>();
    QWidget* form = s->form.get();
    frontend::AppearanceControls& c = s->controls;
    c.listFarbe = new QComboBox(form);
    c.listMaske = new QComboBox(form);
    c.checkPunkt = new QCheckBox(form);
    c.checkMaskeInvers = new QCheckBox(form);
    const QColor windowColour = form->palette().color(QPalette::Window);
    c.picVU = new frontend::PictureBox(form, kPanelSize, Qt::black);
    c.picSrc = new frontend::PictureBox(form, kStripBoxSize, windowColour);
    c.picM = new frontend::PictureBox(form, kMaskBoxSize, windowColour);
    c.label4 = frontend::createMeterLabels(c.picVU);
    c.il = &s->il;
    c.ilm = &s->ilm;

    // The lists as the program fills them at start-up.
    frontend::addSchemes(c.listFarbe, s->il);
    frontend::addSorted(c.listMaske, frontend::toQString(frontend::kNoMask));
    frontend::addMasks(c.listMaske, s->ilm);
    return s;
}

std::optional<std::vector<std::string>> Pictures::names(Names which, std::string&) {
    const std::unique_ptr<State> s = startForm();
    const QComboBox* list = which == Names::Schemes ? s->controls.listFarbe : s->controls.listMaske;
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        out.push_back(list->itemText(i).toStdString());
    }
    return out;
}

std::unique_ptr<Pictures> Pictures::start(const Request& request, const ShowDisplay& show,
                                          std::string& error) {
    std::unique_ptr<State> s = startForm();
    s->request = request;
    frontend::AppearanceControls& c = s->controls;
    c.handOver = [&show](const frontend::DisplayHandover& d) {
        show({d.sourceDc, d.destDc, d.x0, d.y0, d.gap, d.width, d.height, d.steps});
    };

    const QString scheme = request.scheme ? QString::fromLocal8Bit(*request.scheme)
                                          : frontend::toQString(frontend::kDefaultScheme);
    if (!select(c.listFarbe, scheme)) {
        error = "unknown scheme \"" + scheme.toLocal8Bit().toStdString() + "\"; the schemes are " +
                nameList(c.listFarbe);
        return nullptr;
    }
    const QString mask = request.mask ? QString::fromLocal8Bit(*request.mask)
                                      : frontend::toQString(frontend::kDefaultMask);
    if (!select(c.listMaske, mask)) {
        error = "unknown mask \"" + mask.toLocal8Bit().toStdString() + "\"; the masks are " +
                nameList(c.listMaske);
        return nullptr;
    }
    c.checkPunkt->setChecked(request.points);
    c.checkMaskeInvers->setChecked(request.invert);
    frontend::AnsichtEinstellen(c);
    // Nothing composes again: the run's appearance is fixed.
    c.handOver = nullptr;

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
        const frontend::LookupResult strip =
            s.il.find("B " + s.controls.listFarbe->currentText().toStdString());
        if (strip.found()) {
            style.colours = levelhistory::frameColours(frontend::imageOf(strip.entry->picture));
        }
        style.font = frontend::meterLabelFont();
        style.font.setPixelSize(kHistoryTextPx);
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
