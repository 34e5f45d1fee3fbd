#include "real_console_process.h"

#include "platform/json.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

namespace {
// Node before 19 gives the library its globalThis.crypto only behind this switch (Debian 12's
// Node is 18).
QStringList nodeSwitches(QString* error) {
    QProcess version;
    version.start(QStringLiteral(NARVEX_NODE_PATH), {QStringLiteral("--version")});
    if (!version.waitForFinished(10000) || version.exitCode() != 0) {
        *error = QStringLiteral("node (%1) does not run: %2; scripts/setup installs it")
                     .arg(QStringLiteral(NARVEX_NODE_PATH), version.errorString());
        return {};
    }
    static const QRegularExpression major(QStringLiteral("^v(\\d+)\\."));
    const auto match = major.match(QString::fromLatin1(version.readAllStandardOutput()));
    if (match.hasMatch() && match.captured(1).toInt() < 19)
        return {QStringLiteral("--experimental-global-webcrypto")};
    return {};
}
} // namespace

RealConsoleProcess::RealConsoleProcess(QString codesFile, QStringList switches)
    : m_codesFile(std::move(codesFile)), m_switches(std::move(switches)) {}

RealConsoleProcess::~RealConsoleProcess() {
    stop();
}

bool RealConsoleProcess::start() {
    m_error.clear();
    const QStringList node = nodeSwitches(&m_error);
    if (!m_error.isEmpty())
        return false;
    const QString dir = QStringLiteral(NARVEX_REAL_CONSOLE_DIR);
    m_process.setWorkingDirectory(dir);
    m_process.setProgram(QStringLiteral(NARVEX_NODE_PATH));
    m_process.setArguments(
        node +
        QStringList{dir + QStringLiteral("/server.mjs"), QStringLiteral("--codes"), m_codesFile} +
        m_switches);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QByteArray output;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
    }
    m_error = QStringLiteral("real console did not report its address (are its packages "
                             "installed in %1?): %2")
                  .arg(dir, QString::fromUtf8(output));
    return false;
}

void RealConsoleProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString RealConsoleProcess::lastCode(const QString& email) const {
    QFile file(m_codesFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString code;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const platform::Json sent = platform::parseJsonUtf8(line.toStdString());
        if (platform::requireString(sent, "email") == email)
            code = platform::requireString(sent, "otp");
    }
    return code;
}
