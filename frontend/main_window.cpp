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

#include <algorithm>

#include "analyser_library.h"
#include "appearance_lists.h"
#include "form_description.h"
#include "meter_labels.h"
#include "meter_layout.h"
#include "picture_box.h"
#include "qt_text.h"
#include "screen_fit.h"

namespace frontend {

namespace {

// The form's client area with the meter panel at its own size.
constexpr QSize kClientSize(kClientWidth, kClientHeight);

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
}

MainWindow::~MainWindow() {
    platform::DestroyWindowHandle(hwnd_);
}

platform::LRESULT MainWindow::ownProc(platform::HWND, platform::UINT, platform::WPARAM,
                                      platform::LPARAM) {
    return 0;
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
        move(centredPosition(opensOn->availableGeometry(), size()));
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
}

std::optional<QString> MainWindow::runStartUp() {
    addSchemes(controls_.listFarbe, *controls_.il);
    const int scheme = controls_.listFarbe->findText(toQString(kDefaultScheme), Qt::MatchExactly);
    if (scheme < 0) {
        return toQString(MissingSchemeMessage(kDefaultScheme));
    }
    controls_.listFarbe->setCurrentIndex(scheme);

    addSorted(controls_.listMaske, toQString(kNoMask));
    controls_.listMaske->setCurrentIndex(0);
    addMasks(controls_.listMaske, *controls_.ilm);
    const int mask = controls_.listMaske->findText(toQString(kDefaultMask), Qt::MatchExactly);
    if (mask < 0) {
        return toQString(MissingMaskMessage(kDefaultMask));
    }
    controls_.listMaske->setCurrentIndex(mask);

    // On Linux the drive is part of the path: one step sets both.
    const QString folder = QCoreApplication::applicationDirPath();
    if (!QDir::setCurrent(folder)) {
        return toQString(FolderNotCurrentMessage(folder.toStdString()));
    }
    // Every routine of the library, also those called only later, is bound before the window is
    // shown: a missing one ends the start-up with its name.
    if (!library_.bindAll() || !library_.initDll()) {
        return library_.error();
    }
    // Its result is not examined: without sound input the window works and the meters stand still.
    if (!library_.waveInStart(static_cast<std::int32_t>(hwnd_), kSampleRateHz)) {
        return library_.error();
    }
    return std::nullopt;
}

}  // namespace frontend
