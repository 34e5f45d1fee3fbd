#include "dev_console_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

DevConsoleProcess::DevConsoleProcess(QStringList extraArguments)
    : m_arguments(std::move(extraArguments)) {}

DevConsoleProcess::~DevConsoleProcess() {
    stop();
}

bool DevConsoleProcess::start(int port) {
    m_process.setProgram(QStringLiteral(NARVEX_DEV_CONSOLE_PATH));
    m_process.setArguments(QStringList{"--quiet", "--port", QString::number(port)} + m_arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(
        QStringLiteral("listening on (https?://\\S+:(\\d+))"));
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            m_port = match.captured(2).toInt();
            return true;
        }
    }
    m_error =
        QStringLiteral("dev console did not report its address: ") + QString::fromUtf8(output);
    return false;
}

void DevConsoleProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
