// The floor for the start-up benchmark: a bare Qt Quick program showing one text. It prints the
// same line as the app's benchmark hook at its first frame and quits.
#include <QFile>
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
        QFile status(QStringLiteral("/proc/self/status"));
        QByteArray peak = "?";
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peak = line.mid(6).trimmed().split(' ').value(0);
            }
        }
        std::printf("first-frame floor peak_kb=%s\n", peak.constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
