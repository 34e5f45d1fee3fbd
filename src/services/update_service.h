#pragma once

#include "platform/integrations.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QString>

// The result of one update check.
struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString currentVersion MEMBER currentVersion FINAL)
    Q_PROPERTY(QString latestVersion MEMBER latestVersion FINAL)
    Q_PROPERTY(bool hasUpdate MEMBER hasUpdate FINAL)
    Q_PROPERTY(QString downloadUrl MEMBER downloadUrl FINAL)

public:
    QString currentVersion;
    QString latestVersion;
    bool hasUpdate = false;
    QString downloadUrl; // empty exactly when there is no update
};

// Compares the agent core's version with the one the update server publishes.
class UpdateService {
public:
    static constexpr auto kVersionFile = "VERSION";
    static constexpr auto kPackageFile = "app/narvex-ios.ipa";
    // The longest text read as a version.
    static constexpr qsizetype kMaxVersionLength = 64;

    // Asks the integrations' update server and opens with their URL opener; they outlive the
    // service.
    explicit UpdateService(const platform::Integrations& integrations)
        : m_integrations(integrations) {}

    // Throws the HTTP client's failure when no answer arrives, and an UpdateStatus failure naming
    // the status for an answer that is not 2xx.
    QCoro::Task<UpdateInfo> checkUpdate(QString currentVersion) const;
    // The comparison itself, given the text the update server at `updateUrl` (ending in "/")
    // published; throws when that text is not a version (empty, more than one line, longer than
    // kMaxVersionLength, holding markup, or holding a character of isTrickCharacter): a
    // NotAVersion failure.
    static UpdateInfo fromVersionText(QString currentVersion, const QString& published,
                                      const QString& updateUrl);
    // A control or format character a version must not hold: it draws nothing, or turns the
    // text around, so that a version reads as another ("1.0.0" + U+200B offered over "1.0.0").
    static bool isTrickCharacter(QChar c);
    // Opens the package address outside the app; the outcome is not examined.
    void openDownload(const QString& url) const;

private:
    const platform::Integrations& m_integrations;
};
