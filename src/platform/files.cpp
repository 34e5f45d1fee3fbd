#include "platform/files.h"

#include "platform/failure.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace platform {

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString writeNewPrivateFile(const QString& folder, const QString& stem, const QString& suffix,
                            const QByteArray& bytes) {
    if (folder.isEmpty())
        throw Failure(FailureKind::FileExport, "no documents folder");
    if (!QDir().mkpath(folder))
        throw Failure(FailureKind::FileExport, "cannot create " + folder.toStdString());

    constexpr int kMaxAttempts = 100;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QString name =
            stem + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) + suffix;
        QFile file(QDir(folder).filePath(name));
        // Created with its mode in one step: the text is never readable by others, not even
        // for a moment.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (file.exists())
                continue;
            throw Failure(FailureKind::FileExport,
                          file.fileName().toStdString() + ": " + file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const std::string reason =
                file.fileName().toStdString() + ": " + file.errorString().toStdString();
            file.close();
            file.remove();
            throw Failure(FailureKind::FileExport, reason);
        }
        file.close();
        return file.fileName();
    }
    throw Failure(FailureKind::FileExport, "no free file name in " + folder.toStdString());
}

} // namespace platform
