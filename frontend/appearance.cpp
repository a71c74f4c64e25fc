#include "appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QStringList>

#include "image_list.h"
#include "picture_box.h"
#include "platform/surface.h"

namespace frontend {

namespace {

using namespace meterlayout;

int leadingHexValue(const QString& part) {
    int value = 0;
    for (const QChar c : part) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c >= u'a' && c <= u'f')       ? c.unicode() - 'a' + 10
                          : (c >= u'A' && c <= u'F')       ? c.unicode() - 'A' + 10
                                                           : -1;
        if (digit < 0) {
            break;
        }
        // Once past 255 the value only matters as "greater than 255".
        value = std::min(value * 16 + digit, 256);
    }
    return std::min(value, 255);
}

}  // namespace

std::optional<QColor> ParseColourTag(const QString& tag) {
    const QStringList parts = tag.split(QLatin1Char(' '));
    if (parts.size() < 3) {
        return std::nullopt;
    }
    return QColor(leadingHexValue(parts[0]), leadingHexValue(parts[1]), leadingHexValue(parts[2]));
}

void AnsichtEinstellen(const AppearanceControls& c) {
    const QString scheme = c.listFarbe->currentText();

    // Does the scheme have a point strip? Only a missing key counts as "no": any other failure of
    // the probe leaves the choice to the check box.
    const LookupResult probe = c.il->find(QStringLiteral("P ") + scheme);
    QString stripKey;
    if (probe.error() == kErrKeyNotFound) {
        c.checkPunkt->setEnabled(false);  // its tick stays for schemes that have a point strip
        stripKey = QStringLiteral("B ") + scheme;
    } else {
        c.checkPunkt->setEnabled(true);
        stripKey =
            (c.checkPunkt->isChecked() ? QStringLiteral("P ") : QStringLiteral("B ")) + scheme;
    }

    // A fresh, unmasked copy of the strip, so that stamps never pile up; without one the previous
    // image stays.
    const LookupResult strip = c.il->find(stripKey);
    if (strip.found()) {
        c.picSrc->setPicture(strip.entry->picture);
    }

    // The mask, inverted when asked, stamped over every frame and the grid column left of it.
    const QString maskName = c.listMaske->currentText();
    if (maskName != kNoMask) {
        const LookupResult mask = c.ilm->find(maskName);
        if (mask.found()) {
            c.picM->setPicture(mask.entry->picture);
        }
        if (c.checkMaskeInvers->isChecked()) {
            platform::BitBlt(c.picM->hdc(), 0, 0, kMaskWidth, kMaskHeight, c.picM->hdc(), 0, 0,
                             platform::NOTSRCCOPY);
        }
        for (int i = 0; i < kFrames; ++i) {
            platform::BitBlt(c.picSrc->hdc(), kFramePitch * i, kFrameTop, kFramePitch, kMaskHeight,
                             c.picM->hdc(), 0, 0, platform::SRCAND);
        }
    }

    // The boxes as they are now go to whoever paints the meters.
    if (c.handOver) {
        c.handOver(displayFor<DisplayHandover>(static_cast<std::int32_t>(c.picSrc->hdc()),
                                               static_cast<std::int32_t>(c.picVU->hdc())));
    }

    // The labels take the strip's colour; without a readable tag they keep theirs.
    const std::optional<QColor> colour =
        strip.entry != nullptr ? ParseColourTag(strip.entry->tag) : std::nullopt;
    if (!colour) {
        return;
    }
    for (QLabel* label : c.label4) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
}

}  // namespace frontend
