#pragma once

#include <QObject>

namespace platform {

// The moment a piece of work that others wait for has ended. Waiters hold it by a shared
// pointer, so it outlives whoever started the work, and check `isDone` before waiting.
class Settled : public QObject {
    Q_OBJECT

public:
    bool isDone() const { return m_done; }
    void finish() {
        if (m_done)
            return;
        m_done = true;
        emit done();
    }

signals:
    void done();

private:
    bool m_done = false;
};

} // namespace platform
