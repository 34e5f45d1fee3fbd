// Start-up: the time from process start to the first frame of the login screen and of the home
// screen (stored token), and the peak resident memory, against a bare Qt Quick program showing
// one text, measured in the same run. Prints medians and ratios.
// Usage: bench_startup [RUNS]   (needs the dev console's port, 8787, free)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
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

Sample runOnce(const QString& program, const QString& home, bool ok[]) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("NARVEX_BENCH_FIRST_FRAME", "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS"); // the same store road on every run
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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString floorProgram = dir + "/bench_bare_quick";
    const QString appProgram = QStringLiteral(NARVEX_APP_PATH);

    QProcess console;
    console.start(QStringLiteral(NARVEX_DEV_CONSOLE_PATH), {"--quiet", "--port", "8787"});
    console.waitForReadyRead(5000);

    QTemporaryDir scratch;
    struct Case {
        const char* name;
        QString program;
        bool storedToken;
        std::vector<double> ms, kb;
    };
    std::vector<Case> cases{{"bare Qt Quick (floor)", floorProgram, false, {}, {}},
                            {"app, login screen", appProgram, false, {}, {}},
                            {"app, home screen (stored token)", appProgram, true, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Case& c : cases) {
            const QString home = scratch.filePath(QString("%1-%2").arg(&c - cases.data()).arg(run));
            QDir().mkpath(home + "/runtime");
            QFile::setPermissions(home + "/runtime",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (c.storedToken) {
                QSettings store(home + "/data/narvex/store.ini", QSettings::IniFormat);
                store.setValue("store/token", "bench-token");
            }
            bool ok = false;
            const Sample s = runOnce(c.program, home, &ok);
            if (!ok) {
                std::fprintf(stderr, "%s: no first frame reported\n", c.name);
                return 1;
            }
            c.ms.push_back(s.ms);
            c.kb.push_back(double(s.peakKb));
        }
    }
    console.terminate();
    console.waitForFinished(5000);

    const double floorMs = median(cases[0].ms);
    const double floorKb = median(cases[0].kb);
    std::printf("%-34s %12s %8s %14s %8s\n", "start-up to first frame", "median ms", "ratio",
                "peak MiB", "ratio");
    for (const Case& c : cases) {
        std::printf("%-34s %12.1f %7.2fx %14.1f %7.2fx\n", c.name, median(c.ms),
                    median(c.ms) / floorMs, median(c.kb) / 1024.0, median(c.kb) / floorKb);
    }
    std::printf("(%d runs each, interleaved)\n", runs);
    return 0;
}
