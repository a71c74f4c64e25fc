// SPDX-License-Identifier: MIT
#include "qt_platform_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>

#include "platform/message_box.h"
#include "platform/window.h"

namespace frontend {

namespace {

int showMessageBox(platform::HWND, const char* text, const char* caption, platform::UINT type) {
    QMessageBox box(
        (type & platform::MB_ICONINFORMATION) != 0 ? QMessageBox::Information : QMessageBox::NoIcon,
        QString::fromStdString(platform::Windows1252ToUtf8(caption)),
        QString::fromStdString(platform::Windows1252ToUtf8(text)), QMessageBox::Ok);
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
    return platform::IDOK;
}

}  // namespace

void installQtPlatformServices() {
    // Runs on the posting thread with the message queue's lock held: it only queues an event.
    platform::SetMessageWakeup([] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { platform::DispatchPostedMessages(); },
            Qt::QueuedConnection);
    });
    platform::SetMessageBoxHandler(&showMessageBox);
}

void removeQtPlatformServices() {
    platform::SetMessageWakeup({});
    platform::SetMessageBoxHandler({});
}

}  // namespace frontend
