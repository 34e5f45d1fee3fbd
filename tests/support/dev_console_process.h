#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The real dev console in its own process on an ephemeral loopback port.
class DevConsoleProcess {
public:
    explicit DevConsoleProcess(QStringList extraArguments = {});
    ~DevConsoleProcess();
    // Starts it (again, after stop(): on the same port when one was given) and waits until it
    // listens. Returns false with the reason in error() when it does not come up.
    bool start(int port = 0);
    void stop();
    QString baseUrl() const { return m_baseUrl; }
    int port() const { return m_port; }
    QString error() const { return m_error; }

private:
    QStringList m_arguments;
    QProcess m_process;
    QString m_baseUrl;
    int m_port = 0;
    QString m_error;
};
