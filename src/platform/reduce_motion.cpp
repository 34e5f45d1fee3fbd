#include "platform/reduce_motion.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

void followReduceMotion(QObject* context, std::function<void(bool reduced)> changed) {
    const QString display = QGuiApplication::platformName();
    if (display != QLatin1String("xcb") && !display.startsWith(QLatin1String("wayland")))
        return;
    // A look along PATH, no process, on a machine without GNOME's settings tool.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    auto* process = new QProcess(context);
    QObject::connect(
        process, &QProcess::finished, context,
        [process, changed = std::move(changed)](int code, QProcess::ExitStatus status) {
            const QByteArray value = process->readAllStandardOutput().trimmed();
            process->deleteLater();
            // A desktop without the schema says so on stderr and exits 1.
            if (status == QProcess::NormalExit && code == 0 &&
                (value == "true" || value == "false"))
                changed(value == "false");
        });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

} // namespace platform
