/*
 * Exercises the settings store through its asynchronous calls, with await blocking until each one
 * finishes. Values are written, read back, removed and reopened from disk, and the file's mode and
 * location are checked as well. Each slot works in its own temporary folder, which is deleted when
 * the slot ends.
 */
#include "await.h"
#include "platform/failure.h"
#include "platform/key_value_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using platform::SettingsStore;
using testing_support::await;

class TestKeyValueStore : public QObject {
    Q_OBJECT
private slots:
    void readsSeeWritesAtOnce();
    void valuesSurviveAReopen();
    void fileIsOwnerOnly();
    void defaultStoreLivesInTheAppDataFolder();
    void aFileThatCannotBeWrittenIsALocalStoreFailure();
};

void TestKeyValueStore::readsSeeWritesAtOnce() {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("store.ini"));
    QCOMPARE(await(store.read("token")), std::nullopt);
    await(store.write("token", "abc"));
    QCOMPARE(await(store.read("token")), std::optional<QString>("abc"));
    await(store.write("token", ""));
    // A stored empty string must stay distinct from a missing key, which reads as nullopt.
    QCOMPARE(await(store.read("token")), std::optional<QString>(""));
    await(store.remove("token"));
    QCOMPARE(await(store.read("token")), std::nullopt);
}

void TestKeyValueStore::valuesSurviveAReopen() {
    QTemporaryDir dir;
    // The nested folder does not exist yet, so the first write succeeds only if the store creates
    // it.
    const QString path = dir.filePath("nested/store.ini");
    // Semicolons, equals signs, brackets and backslashes can all be syntax in an INI file, so they
    // must be escaped on the way out.
    const QString awkward = QStringLiteral("a=1; b=x=y; 中文; [brackets]\\slash");
    {
        // The inner scope destroys this store before the next one opens the same path, so the
        // reads below cannot come from its memory.
        SettingsStore store(path);
        await(store.write("auth_cookies", awkward));
        await(store.write("node_id", "0f8fad5b-d9cb-469f-a165-70867728950e"));
        await(store.write("empty", ""));
    }
    SettingsStore reopened(path);
    QCOMPARE(await(reopened.read("auth_cookies")), std::optional<QString>(awkward));
    QCOMPARE(await(reopened.read("node_id")),
             std::optional<QString>("0f8fad5b-d9cb-469f-a165-70867728950e"));
    QCOMPARE(await(reopened.read("empty")), std::optional<QString>(""));
}

void TestKeyValueStore::fileIsOwnerOnly() {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.ini");
    SettingsStore store(path);
    await(store.write("node_id", "x"));
    // The second write checks that updating an existing file keeps the mode too.
    await(store.write("node_id", "y"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void TestKeyValueStore::defaultStoreLivesInTheAppDataFolder() {
    QTemporaryDir home;
    // Must be set before open() picks the path. It stays set for the rest of the process; the
    // other slots pass explicit paths.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    auto store = await(SettingsStore::open());
    QVERIFY(store->filePath().startsWith(home.path()));
    await(store->write("k", "v"));
    QVERIFY(QFileInfo::exists(store->filePath()));
}

void TestKeyValueStore::aFileThatCannotBeWrittenIsALocalStoreFailure() {
    // The folder's place is taken by a file: the settings file can never be created.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore store(dir.filePath("blocked/store.ini"));
    // The write is handed over without await, so that failureOf can report the kind of its
    // failure.
    QCOMPARE(testing_support::failureOf(store.write("node_id", "x")),
             platform::FailureKind::LocalStore);
}

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "test_key_value_store.moc"
