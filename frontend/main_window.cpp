// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>

#include "analyser_library.h"
#include "form_description.h"
#include "meter_labels.h"
#include "meter_layout.h"
#include "picture_box.h"
#include "platform/wave_in.h"
#include "platform/wave_input.h"
#include "qt_text.h"
#include "screen_fit.h"

namespace frontend {

namespace {

// The form's client area with the meter panel at its own size.
constexpr QSize kClientSize(kClientWidth, kClientHeight);

// How often the recording is looked at while no buffers come: often enough that a sign follows
// the input within a second.
constexpr std::chrono::milliseconds kWatchInterval{250};

// The program's icon in every size it is drawn in (tools/make-icon), embedded in the program.
QIcon programIcon() {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icon"));
    for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        icon.addFile(folder.filePath(file));
    }
    return icon;
}

QRect toQRect(const ControlRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// A label of the form at its place, in pixels of its container.
QLabel* label(QWidget* parent, std::string_view text, const ControlRect& place) {
    auto* l = new QLabel(toQString(text), parent);
    l->setGeometry(toQRect(place));
    return l;
}

// Inserts without a selection change: a list of this kind selects nothing until told to, where
// Qt would select the first entry of an empty list by itself.
void insertQuietly(QComboBox* list, int position, const std::string& text) {
    const QSignalBlocker quiet(list);
    const int selected = list->currentIndex();
    list->insertItem(position, toQString(text));
    if (selected < 0) {
        list->setCurrentIndex(-1);
    }
}

}  // namespace

MainWindow::MainWindow(AnalyserLibrary& library, const ImageList& il, const ImageList& ilm)
    : library_(library) {
    controls_.il = &il;
    controls_.ilm = &ilm;
    // The composition hands the strip to the library; one that cannot be loaded is skipped.
    controls_.handOver = [&library](const DisplayHandover& d) {
        library.setDisplayInfo(d.sourceDc, d.destDc, d.x0, d.y0, d.gap, d.width, d.height, d.steps);
    };
    buildControls();
    hwnd_ = platform::CreateWindowHandle(&MainWindow::ownProc);
    formOf()[hwnd_] = this;
    recording_ = std::make_unique<Recording>(library_, static_cast<std::int32_t>(hwnd_),
                                             &platform::WaveInputLost);
    // While buffers come, each one has the recording watched and the timer only stands guard
    // against their stopping; otherwise it looks a few times a second (watchRecording).
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &MainWindow::watchRecording);
}

MainWindow::~MainWindow() {
    formOf().erase(hwnd_);
    platform::DestroyWindowHandle(hwnd_);
}

std::map<platform::HWND, MainWindow*>& MainWindow::formOf() {
    static std::map<platform::HWND, MainWindow*> forms;
    return forms;
}

platform::LRESULT MainWindow::ownProc(platform::HWND window, platform::UINT message,
                                      platform::WPARAM, platform::LPARAM) {
    if (message == platform::MM_WIM_DATA) {
        if (const auto form = formOf().find(window); form != formOf().end()) {
            form->second->recording_->bufferArrived(Recording::Clock::now());
            form->second->watchRecording();
        }
    }
    return 0;
}

void MainWindow::watchRecording() {
    const Recording::TimePoint now = Recording::Clock::now();
    recording_->tick(now);
    const bool heard = recording_->heard(now);
    if (heard != heardShown_) {
        heardShown_ = heard;
        setWindowTitle(toQString(CaptionFor(heard)));
    }
    const bool buffersComing = recording_->buffersComing(now);
    if (!buffersComing) {
        PaintChannelsUnlit(controls_.picSrc->hdc(), controls_.picVU->hdc());
    }
    // Buffers come 25 times a second, and a lost input's stand-in silence keeps them coming, so
    // they bring every change but their own end: a timer that each buffer puts off catches that,
    // and wakes the program not once while they come. Without them, a few looks a second take
    // the sign down and start a failed recording again in time.
    const std::chrono::milliseconds interval =
        buffersComing ? Recording::kQuietLimit + kWatchInterval : kWatchInterval;
    if (!watch_->isActive() || buffersComing || watch_->intervalAsDuration() != interval) {
        watch_->start(interval);
    }
}

void MainWindow::buildControls() {
    setWindowTitle(toQString(kCaption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(programIcon());
    setFont(formFont());

    label(this, kColourLabel, kColourLabelRect);
    controls_.listFarbe = new QComboBox(this);
    controls_.listFarbe->setGeometry(toQRect(kColourListRect));
    label(this, kMaskLabel, kMaskLabelRect);
    controls_.listMaske = new QComboBox(this);
    controls_.listMaske->setGeometry(toQRect(kMaskListRect));
    controls_.checkMaskeInvers = new QCheckBox(toQString(kInvertText), this);
    controls_.checkMaskeInvers->setGeometry(toQRect(kInvertRect));
    controls_.checkPunkt = new QCheckBox(toQString(kPointsText), this);
    controls_.checkPunkt->setGeometry(toQRect(kPointsRect));
    comInfo_ = new QPushButton(toQString(kInfoText), this);
    comInfo_->setGeometry(toQRect(kInfoRect));

    // Each picture box at its place and its starting size; a picture it is given sets its size.
    const auto box = [this](const ControlRect& r, QColor background) {
        auto* b = new PictureBox(this, {r.width, r.height}, background);
        b->move(r.x, r.y);
        return b;
    };
    controls_.picVU = box(kPanelRect, Qt::black);
    controls_.picVU->setFocusPolicy(Qt::StrongFocus);
    const QColor windowColour = palette().color(QPalette::Window);
    controls_.picSrc = box(kStripBoxRect, windowColour);
    controls_.picSrc->hide();
    controls_.picM = box(kMaskBoxRect, windowColour);
    controls_.picM->hide();

    controls_.label4 = createMeterLabels(controls_.picVU);
    // The columns change 25 times a second; the labels below them are the panel's children.
    controls_.picVU->showDirectly(QRect(meterlayout::kColumnX0, meterlayout::kColumnY0,
                                        meterlayout::columnLeft(meterlayout::kColumns - 1) +
                                            meterlayout::kFrameWidth - meterlayout::kColumnX0,
                                        meterlayout::kFrameHeight));

    // Focus moves in the order of the form; the meter panel has it first.
    setTabOrder(controls_.picVU, controls_.listFarbe);
    setTabOrder(controls_.listFarbe, controls_.checkPunkt);
    setTabOrder(controls_.checkPunkt, controls_.listMaske);
    setTabOrder(controls_.listMaske, controls_.checkMaskeInvers);
    setTabOrder(controls_.checkMaskeInvers, comInfo_);
    controls_.picVU->setFocus();

    // A selection change, by the user or by the program, and a change of tick recompose.
    connect(controls_.listFarbe, &QComboBox::currentIndexChanged, this, &MainWindow::compose);
    connect(controls_.listMaske, &QComboBox::currentIndexChanged, this, &MainWindow::compose);
    connect(controls_.checkPunkt, &QCheckBox::toggled, this, &MainWindow::compose);
    connect(controls_.checkMaskeInvers, &QCheckBox::toggled, this, &MainWindow::compose);
    connect(comInfo_, &QPushButton::clicked, this, [this] { library_.about(); });

    fitPanelToScreen();
    if (const QScreen* opensOn = screen()) {
        const QRect area = opensOn->availableGeometry();
        const ScreenPoint at =
            CentredPosition({area.x(), area.y(), area.width(), area.height()}, width(), height());
        move(at.x, at.y);
    }
}

void MainWindow::fitPanelToScreen() {
    const qreal scale = panelScale(devicePixelRatioF());
    controls_.picVU->setDisplayScale(scale);
    placeMeterLabels(controls_.label4, scale);
    // The margins around the panel stay; the row of controls above it keeps its width.
    const QSize panel = controls_.picVU->size();
    setFixedSize(std::max(kClientSize.width(),
                          kClientSize.width() - meterlayout::kPanelWidth + panel.width()),
                 kClientSize.height() - meterlayout::kPanelHeight + panel.height());
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal) {
        fitPanelToScreen();
    }
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

void MainWindow::compose() {
    AnsichtEinstellen(controls_);
    // The hand-over painted the band columns; while no buffer comes, the channels' too.
    if (recording_ != nullptr && !recording_->buffersComing(Recording::Clock::now())) {
        PaintChannelsUnlit(controls_.picSrc->hdc(), controls_.picVU->hdc());
    }
}

std::optional<std::string> MainWindow::runStartUp(const ProgramPlace& place) {
    std::optional<std::string> failure =
        RunStartUp(*this, library_, *recording_, *controls_.il, *controls_.ilm, place);
    if (!failure) {
        watchRecording();
    }
    return failure;
}

void MainWindow::insertScheme(int position, const std::string& text) {
    insertQuietly(controls_.listFarbe, position, text);
}

void MainWindow::insertMask(int position, const std::string& text) {
    insertQuietly(controls_.listMaske, position, text);
}

void MainWindow::selectScheme(int position) {
    select(controls_.listFarbe, position);
}

void MainWindow::selectMask(int position) {
    select(controls_.listMaske, position);
}

void MainWindow::select(QComboBox* list, int position) {
    // Qt reports the change, which composes; an entry selected already reports none.
    if (list->currentIndex() == position) {
        compose();
    } else {
        list->setCurrentIndex(position);
    }
}

std::int32_t MainWindow::windowHandle() const {
    return static_cast<std::int32_t>(hwnd_);
}

}  // namespace frontend
