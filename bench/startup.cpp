// Start-up on two roads: with no session bus (the credentials take the owner-only file and the
// secret store is never asked), and with a private session bus and an unlocked Secret Service
// that the benchmark starts and stops itself (what a Linux desktop user has). On each road: the
// time from process start to the first frame of the login screen and of the home screen (stored
// token), and the peak resident memory, against a bare Qt Quick program showing one text,
// measured in the same environment in the same run. Prints medians and ratios.
// Usage: bench_startup [RUNS]   (needs the dev console's port, 8787, free; and dbus-daemon and
// gnome-keyring-daemon for the second road)
#include "await.h"
#include "platform/secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    long peakKb = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// `bus` is the session bus address the program gets, or empty for none.
Sample runOnce(const QString& program, const QString& home, const QString& bus, bool* ok) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("NARVEX_BENCH_FIRST_FRAME", "1");
    env.remove("DISPLAY");
    if (bus.isEmpty())
        env.remove("DBUS_SESSION_BUS_ADDRESS");
    else
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    // The clock stops when the first-frame line arrives, not when the process has torn down.
    QByteArray out;
    Sample sample;
    while (!out.contains('\n') && process.waitForReadyRead(20000))
        out += process.readAllStandardOutput();
    sample.ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(20000);
    const auto match =
        QRegularExpression("first-frame (\\S+) peak_kb=(\\d+)").match(QString::fromUtf8(out));
    *ok = match.hasMatch();
    if (match.hasMatch())
        sample.peakKb = match.captured(2).toLong();
    return sample;
}

// A session bus of the benchmark's own with an unlocked Secret Service on it (gnome-keyring, its
// keyrings in a scratch home); both stop with this object.
class PrivateSecretService {
public:
    ~PrivateSecretService() {
        for (QProcess* process : {&m_keyring, &m_bus}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    bool start() {
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        m_keyring.setProcessEnvironment(env);
        m_keyring.start("gnome-keyring-daemon",
                        {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(5000))
            return false;
        m_keyring.write("narvex-bench");
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        // Ready once the unlocked login keyring takes an item.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (helper({"--store-token"}, QProcess::ForwardedOutputChannel))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString address() const { return m_address; }
    // The app's node token in the Secret Service, or none.
    bool setToken(bool stored) { return helper({stored ? "--store-token" : "--remove-token"}); }

    // The secret store is spoken to from a child process: a process that holds a connection to
    // the bus is ended by GLib when the bus goes away, which this one must outlive.
    static int helperMain(const QString& what) {
        platform::KeychainBackend store(QStringLiteral("narvex"));
        try {
            if (what == "--probe")
                return testing_support::await(store.probe()) ? 0 : 1;
            if (what == "--store-token")
                testing_support::await(store.write("token", "bench-token"));
            else
                testing_support::await(store.remove("token"));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "secret store: %s\n", e.what());
            return 1;
        }
    }

private:
    bool helper(const QStringList& arguments,
                QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(mode);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        return child.waitForFinished(20000) && child.exitStatus() == QProcess::NormalExit &&
               child.exitCode() == 0;
    }

    QTemporaryDir m_home;
    QProcess m_bus, m_keyring;
    QString m_address;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && argv[1][0] == '-')
        return PrivateSecretService::helperMain(QString::fromLocal8Bit(argv[1]));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString floorProgram = dir + "/bench_bare_quick";
    // NARVEX_BENCH_APP measures another build of the app (an A/B against an older one, say).
    const QString appProgram = qEnvironmentVariableIsSet("NARVEX_BENCH_APP")
                                   ? qEnvironmentVariable("NARVEX_BENCH_APP")
                                   : QStringLiteral(NARVEX_APP_PATH);

    QProcess console;
    console.start(QStringLiteral(NARVEX_DEV_CONSOLE_PATH), {"--quiet", "--port", "8787"});
    console.waitForReadyRead(5000);

    PrivateSecretService secrets;
    if (!secrets.start()) {
        std::fprintf(stderr, "cannot start a session bus with an unlocked Secret Service\n");
        return 1;
    }

    QTemporaryDir scratch;
    struct Case {
        const char* road;
        const char* name;
        QString program;
        bool bus;
        bool storedToken;
        std::vector<double> ms, kb;
    };
    std::vector<Case> cases;
    for (const bool bus : {false, true}) {
        const char* road = bus ? "session bus + Secret Service" : "no session bus";
        cases.push_back({road, "bare Qt Quick (floor)", floorProgram, bus, false, {}, {}});
        cases.push_back({road, "app, login screen", appProgram, bus, false, {}, {}});
        cases.push_back({road, "app, home screen (stored token)", appProgram, bus, true, {}, {}});
    }
    for (int run = 0; run < runs; ++run) {
        for (Case& c : cases) {
            const QString home = scratch.filePath(QString("%1-%2").arg(&c - cases.data()).arg(run));
            QDir().mkpath(home + "/runtime");
            QFile::setPermissions(home + "/runtime",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (c.bus) {
                if (!secrets.setToken(c.storedToken)) {
                    std::fprintf(stderr, "cannot set the token in the Secret Service\n");
                    return 1;
                }
            } else if (c.storedToken) {
                QSettings store(home + "/data/narvex/store.ini", QSettings::IniFormat);
                store.setValue("store/token", "bench-token");
            }
            bool ok = false;
            const Sample s = runOnce(c.program, home, c.bus ? secrets.address() : QString(), &ok);
            if (!ok) {
                std::fprintf(stderr, "%s, %s: no first frame reported\n", c.road, c.name);
                return 1;
            }
            c.ms.push_back(s.ms);
            c.kb.push_back(double(s.peakKb));
        }
    }
    console.terminate();
    console.waitForFinished(5000);

    std::printf("%-30s %-32s %10s %7s %9s %7s\n", "road", "start-up to first frame", "median ms",
                "ratio", "peak MiB", "ratio");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& floor = cases[i - i % 3];
        const Case& c = cases[i];
        std::printf("%-30s %-32s %10.1f %6.2fx %9.1f %6.2fx\n", c.road, c.name, median(c.ms),
                    median(c.ms) / median(floor.ms), median(c.kb) / 1024.0,
                    median(c.kb) / median(floor.kb));
    }
    std::printf("(%d runs each, interleaved)\n", runs);
    return 0;
}
