#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The test console on the authentication library (tests/real-console) in its own Node process
// on an ephemeral loopback port, its packages installed by the suite's real_console_install.
class RealConsoleProcess {
public:
    // `codesFile` receives every e-mail code, one JSON line each; `switches` are the console's
    // own (--require-email-verification, --rate-limit).
    RealConsoleProcess(QString codesFile, QStringList switches = {});
    ~RealConsoleProcess();
    // Starts it and waits until it listens; false with the reason in error() otherwise. A
    // machine without Node fails here: the suite's setup installs it.
    bool start();
    void stop();
    QString baseUrl() const { return m_baseUrl; }
    QString error() const { return m_error; }
    // The newest code sent to `email`, or an empty text.
    QString lastCode(const QString& email) const;

private:
    QString m_codesFile;
    QStringList m_switches;
    QProcess m_process;
    QString m_baseUrl;
    QString m_error;
};
