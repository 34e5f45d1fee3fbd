#pragma once

#include "platform/secret_store.h"

#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <qt6keychain/keychain.h>

// QtKeychain's side of a KeychainBackend stood in for (a real secret service gives no error on
// demand): an in-memory keychain, and the error each job answers with. A job whose error is
// NoError or EntryNotFound acts on the values.
struct ScriptedKeychain {
    using Operation = platform::KeychainBackend::Operation;
    using Outcome = platform::KeychainBackend::Outcome;

    std::shared_ptr<QMap<QString, QString>> values = std::make_shared<QMap<QString, QString>>();
    // Asked afresh for each job, so that a test can change its mind between runs.
    std::function<int(Operation)> error = [](Operation) { return int(QKeychain::NoError); };
    // When set, asked instead of `error`, with the key the job is for.
    std::function<int(Operation, const QString&)> errorFor;
    // A locked keyring's way: a removal answers as told and the entry stays.
    bool removalsTakeNoEffect = false;

    platform::KeychainBackend::System system(bool sessionBus = true) const {
        platform::KeychainBackend::System system;
        system.sessionBusMayExist = [sessionBus] { return sessionBus; };
        system.runJob = [values = values, error = error, errorFor = errorFor,
                         keep = removalsTakeNoEffect](Operation operation, QString key,
                                                      QString value) -> QCoro::Task<Outcome> {
            Outcome outcome;
            const int failure = errorFor ? errorFor(operation, key) : error(operation);
            if (failure != QKeychain::NoError && failure != QKeychain::EntryNotFound) {
                outcome.error = failure;
                outcome.errorString = QStringLiteral("the keychain says no");
            } else if (operation == Operation::Read) {
                outcome.error =
                    values->contains(key) ? QKeychain::NoError : QKeychain::EntryNotFound;
                outcome.text = values->value(key);
            } else if (operation == Operation::Write) {
                values->insert(key, value);
            } else if (!keep) {
                values->remove(key);
            }
            co_return outcome;
        };
        return system;
    }
};
