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
    QString baseUrl() const { return _baseUrl; }
    int port() const { return _port; }
    QString error() const { return _error; }

private:
    QStringList _arguments;
    QProcess _process;
    QString _baseUrl;
    int _port = 0;
    QString _error;
};
