#include "platform/key_value_store.h"

#include "platform/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

namespace platform {
namespace {
constexpr auto kFileName = "store.ini";
constexpr auto kGroup = "store";

QString groupKey(const QString& key) {
    return QLatin1String(kGroup) + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore(const QString& filePath) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Create the file owner-only before anything is written to it, so no value is ever readable
    // by others; QSettings keeps the permissions of the file it replaces.
    if (!QFileInfo::exists(filePath)) {
        QFile file(filePath);
        file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
    }
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QLatin1String(kFileName));
}

QCoro::Task<std::unique_ptr<SettingsStore>> SettingsStore::open() {
    co_return std::make_unique<SettingsStore>(defaultFilePath());
}

QString SettingsStore::filePath() const {
    return m_settings->fileName();
}

QCoro::Task<std::optional<QString>> SettingsStore::read(QString key) {
    const QVariant value = m_settings->value(groupKey(key));
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> SettingsStore::write(QString key, QString value) {
    m_settings->setValue(groupKey(key), value);
    sync();
    co_return;
}

QCoro::Task<> SettingsStore::remove(QString key) {
    m_settings->remove(groupKey(key));
    sync();
    co_return;
}

void SettingsStore::sync() {
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw Failure(FailureKind::LocalStore,
                      "cannot write the settings file " + m_settings->fileName().toStdString());
    // QSettings creates the file with the umask's mode; the store is the user's alone.
    QFile::setPermissions(m_settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace platform
