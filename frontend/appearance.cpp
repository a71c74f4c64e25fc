// SPDX-License-Identifier: MIT
#include "appearance.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPalette>

#include "picture_box.h"
#include "qt_image_lists.h"

namespace frontend {

namespace {

class WidgetControls final : public CompositionControls {
  public:
    explicit WidgetControls(const AppearanceControls& c) : c_(c) {}

    std::string schemeName() const override { return c_.listFarbe->currentText().toStdString(); }
    std::string maskName() const override { return c_.listMaske->currentText().toStdString(); }
    bool pointsTicked() const override { return c_.checkPunkt->isChecked(); }
    bool invertTicked() const override { return c_.checkMaskeInvers->isChecked(); }
    void enablePoints(bool enabled) override { c_.checkPunkt->setEnabled(enabled); }
    void showStrip(const Picture& picture) override { c_.picSrc->setPicture(imageOf(picture)); }
    void showMask(const Picture& picture) override { c_.picM->setPicture(imageOf(picture)); }
    platform::HDC stripDc() const override { return c_.picSrc->hdc(); }
    platform::HDC maskDc() const override { return c_.picM->hdc(); }
    platform::HDC panelDc() const override { return c_.picVU->hdc(); }
    void handOver(const DisplayHandover& handover) override {
        if (c_.handOver) {
            c_.handOver(handover);
        }
    }
    void colourLabels(Rgb colour) override {
        for (QLabel* label : c_.label4) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
            label->setPalette(palette);
        }
    }

  private:
    const AppearanceControls& c_;
};

}  // namespace

void AnsichtEinstellen(const AppearanceControls& controls) {
    WidgetControls widgets(controls);
    AnsichtEinstellen(widgets, *controls.il, *controls.ilm);
}

}  // namespace frontend
