#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// The app's persistent key-value store of texts. Reads see earlier writes at once; writes and
// removals are awaited so that callers know the value has been accepted.
class KeyValueStore {
public:
    KeyValueStore() = default;
    virtual ~KeyValueStore() = default;
    Q_DISABLE_COPY_MOVE(KeyValueStore)
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// A store in one settings file, readable by its owner only.
class SettingsStore final : public KeyValueStore {
public:
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore() override;

    // The app's store in its data folder.
    static QCoro::Task<std::unique_ptr<SettingsStore>> open();
    static QString defaultFilePath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QString filePath() const;

private:
    void sync();

    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
