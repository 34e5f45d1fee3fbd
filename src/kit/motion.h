#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the user asked for less motion (iOS's Reduce Motion, a desktop's animations switched
// off): continuous motion stands still, slides become cross-fades and fades take no time. The
// platform's setting is handed in by the app's entry (`setSystemReduced`), which follows it
// while the app runs; NARVEX_REDUCE_MOTION (1 or 0) fixes it instead, for tests and pictures.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged FINAL)

public:
    explicit Motion(QObject* parent = nullptr);
    ~Motion() override;

    bool reduced() const;

    // The platform's setting, for every engine of the process.
    static void setSystemReduced(bool reduced);

signals:
    void reducedChanged();

private:
    int m_fixed = -1; // -1: follows the platform; 0 or 1: fixed by the environment
};
