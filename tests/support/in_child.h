#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace testing_support {

// For checks only a fresh process can make (what a process does once, or reads once): the test
// function runs again by itself in a child process of the same test program.
inline constexpr char kInChildMarker[] = "NARVEX_TEST_IN_CHILD";

// True inside the child: the test function makes its checks there.
inline bool inChild() {
    return qEnvironmentVariableIsSet(kInChildMarker);
}

// Runs `function` of this test program in a child with `env`; true if it passed. The child's
// output is kept for the failure message.
inline bool passesInChild(const char* function, QProcessEnvironment env, QByteArray* output) {
    env.insert(QLatin1String(kInChildMarker), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    const bool finished = child.waitForFinished(60000);
    *output = child.readAllStandardOutput();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace testing_support
