#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The folder where the app keeps files for the user (on iOS the app's Documents, which the Files
// app shows; on the desktop the user's documents folder).
QString documentsFolder();

// Writes `bytes` to a new file `stem` + `suffix` in `folder` (created when missing) that only the
// owner may read and write, and returns its path. An existing file is never replaced: the name
// gains "-2", "-3"... instead. Throws a platform::Failure with the reason when it cannot write;
// nothing is left behind then.
QString writeNewPrivateFile(const QString& folder, const QString& stem, const QString& suffix,
                            const QByteArray& bytes);

} // namespace platform
