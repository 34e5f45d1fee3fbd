#include "dev_console_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

DevConsoleProcess::DevConsoleProcess(QStringList extraArguments)
    : _arguments(std::move(extraArguments)) {}

DevConsoleProcess::~DevConsoleProcess() {
    stop();
}

bool DevConsoleProcess::start(int port) {
    _process.setProgram(QStringLiteral(NARVEX_DEV_CONSOLE_PATH));
    _process.setArguments(QStringList{"--quiet", "--port", QString::number(port)} + _arguments);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start();
    if (!_process.waitForStarted(5000)) {
        _error = _process.errorString();
        return false;
    }
    static const QRegularExpression listening(
        QStringLiteral("listening on (https?://\\S+:(\\d+))"));
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += _process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            _baseUrl = match.captured(1);
            _port = match.captured(2).toInt();
            return true;
        }
    }
    _error = QStringLiteral("dev console did not report its address: ") + QString::fromUtf8(output);
    return false;
}

void DevConsoleProcess::stop() {
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}
