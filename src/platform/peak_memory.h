#pragma once

#include <QByteArray>
#include <QFile>

namespace platform {

// The process's peak resident memory in KiB as the kernel reports it ("VmHWM"), or "?" where
// there is no such report. Header-only, so that a program without the app's library (the
// start-up benchmark's floor) reads it the same way.
inline QByteArray peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    }
    return "?";
}

} // namespace platform
