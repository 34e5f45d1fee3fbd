// The floor for the start-up benchmark: a bare Qt Quick program showing one text. It prints the
// same line as the app's benchmark hook at its first frame and quits.
#include "platform/peak_memory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 390; height: 844; visible: true; "
                    "Text { anchors.centerIn: parent; text: \"登录以继续\" } }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] {
        const QByteArray peak = platform::peakResidentKb();
        std::printf("first-frame floor peak_kb=%s\n", peak.constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
