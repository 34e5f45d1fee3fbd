#pragma once

#include "pages/notifier.h"
#include "services/agent_log.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <deque>

// The agent's masked log lines as list rows, oldest first. It follows the log with row inserts
// at the end and row removals at the front, never a reset, so a view keeps its place and builds
// only the rows that arrived.
class LogListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1 };

    explicit LogListModel(QObject* parent = nullptr);

    void setLog(AgentLog* log);
    AgentLog* log() const { return m_log; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void sync();
    void redactAll();
    void clear();

    QPointer<AgentLog> m_log;
    std::deque<QString> m_rows;
    // One past the log position of the last row.
    std::uint64_t m_end = 0;
};

// The log screen's state: the rows that match the filter, and copying and exporting them.
class LogPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AgentLog* log READ log WRITE setLog NOTIFY logChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* lines READ lines CONSTANT FINAL)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged FINAL)
    Q_PROPERTY(Notifier* notifier READ notifier WRITE setNotifier NOTIFY notifierChanged FINAL)

public:
    explicit LogPageState(QObject* parent = nullptr);

    AgentLog* log() const { return m_model.log(); }
    void setLog(AgentLog* log);
    QAbstractItemModel* lines() { return &m_shown; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    int shownCount() const { return m_shown.rowCount(); }
    Notifier* notifier() const { return m_notifier; }
    void setNotifier(Notifier* notifier);

    // The rows shown, in order.
    QStringList shownLines() const;

    Q_INVOKABLE void copyAll();
    Q_INVOKABLE void exportLines();

signals:
    void logChanged();
    void filterChanged();
    void shownCountChanged();
    // The rows shown changed: lines arrived (a full list keeps its count as they do) or the
    // filter changed.
    void shownLinesChanged();
    void notifierChanged();

private:
    void toast(const QString& text, bool error) {
        if (m_notifier)
            m_notifier->show(text, error);
    }

    LogListModel m_model;
    QSortFilterProxyModel m_shown;
    QString m_filter;
    int m_lastShownCount = 0;
    bool m_filtering = false;
    QPointer<Notifier> m_notifier;
};
