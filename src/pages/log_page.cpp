#include "pages/log_page.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/integrations.h"
#include "services/texts.h"

#include <QDateTime>
#include <algorithm>

LogListModel::LogListModel(QObject* parent) : QAbstractListModel(parent) {}

void LogListModel::setLog(AgentLog* log) {
    if (m_log == log)
        return;
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    clear();
    m_log = log;
    if (!m_log)
        return;
    // Start from the log's first line, so that the first sync inserts everything it holds.
    m_end = m_log->first();
    connect(m_log, &AgentLog::changed, this, &LogListModel::sync);
    connect(m_log, &AgentLog::redactionChanged, this, &LogListModel::redactAll);
    sync();
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != TextRole && role != Qt::DisplayRole)
        return {};
    return m_rows[static_cast<size_t>(index.row())];
}

QHash<int, QByteArray> LogListModel::roleNames() const {
    return {{TextRole, "text"}};
}

void LogListModel::clear() {
    if (m_rows.empty())
        return;
    beginRemoveRows({}, 0, static_cast<int>(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
}

void LogListModel::sync() {
    const std::uint64_t total = m_log->appended();
    const std::uint64_t logFirst = m_log->first();
    const std::uint64_t rowsFirst = m_end - m_rows.size();

    // Lines the log has dropped from its front since the last look.
    const std::uint64_t dropped =
        std::min<std::uint64_t>(m_rows.size(), logFirst > rowsFirst ? logFirst - rowsFirst : 0);
    if (dropped > 0) {
        beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    // Lines that arrived and are still held; more than the log keeps may have come between looks.
    const std::uint64_t from = std::max(m_end, logFirst);
    if (from < total) {
        const int at = static_cast<int>(m_rows.size());
        beginInsertRows({}, at, at + static_cast<int>(total - from) - 1);
        for (std::uint64_t i = from; i < total; ++i)
            m_rows.push_back(m_log->line(static_cast<int>(i - logFirst)));
        endInsertRows();
    }
    m_end = total;
}

void LogListModel::redactAll() {
    if (m_rows.empty())
        return;
    const std::uint64_t logFirst = m_log->first();
    const std::uint64_t rowsFirst = m_end - m_rows.size();
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i] = m_log->line(static_cast<int>(rowsFirst + i - logFirst));
    emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {TextRole});
}

LogPageState::LogPageState(QObject* parent) : QObject(parent) {
    m_shown.setSourceModel(&m_model);
    m_shown.setFilterRole(LogListModel::TextRole);
    m_shown.setFilterCaseSensitivity(Qt::CaseInsensitive);
    const auto countMayHaveChanged = [this] {
        if (m_filtering || m_shown.rowCount() == m_lastShownCount)
            return;
        m_lastShownCount = m_shown.rowCount();
        emit shownCountChanged();
    };
    connect(&m_shown, &QAbstractItemModel::rowsInserted, this, countMayHaveChanged);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_filtering)
            emit shownLinesChanged();
    });
    connect(&m_shown, &QAbstractItemModel::rowsRemoved, this, countMayHaveChanged);
    connect(&m_shown, &QAbstractItemModel::modelReset, this, countMayHaveChanged);
    connect(&m_shown, &QAbstractItemModel::layoutChanged, this, countMayHaveChanged);
}

void LogPageState::setLog(AgentLog* log) {
    if (m_model.log() == log)
        return;
    m_model.setLog(log);
    emit logChanged();
}

void LogPageState::setFilter(const QString& filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    // Matched as typed: no character of the filter has a meaning of its own. The proxy removes
    // and inserts rows in runs; the count is told once, when all runs are done.
    m_filtering = true;
    m_shown.setFilterFixedString(filter);
    m_filtering = false;
    emit filterChanged();
    if (m_shown.rowCount() != m_lastShownCount) {
        m_lastShownCount = m_shown.rowCount();
        emit shownCountChanged();
    }
    emit shownLinesChanged();
}

QStringList LogPageState::shownLines() const {
    QStringList lines;
    lines.reserve(m_shown.rowCount());
    for (int row = 0; row < m_shown.rowCount(); ++row)
        lines.append(m_shown.index(row, 0).data(LogListModel::TextRole).toString());
    return lines;
}

void LogPageState::setNotifier(Notifier* notifier) {
    if (m_notifier == notifier)
        return;
    m_notifier = notifier;
    emit notifierChanged();
}

void LogPageState::copyAll() {
    const QStringList lines = shownLines();
    platform::copyToClipboard(lines.join(QLatin1Char('\n')));
    toast(texts::linesCopied(lines.size()), false);
}

void LogPageState::exportLines() {
    QStringList lines = shownLines();
    // A file someone may `cat` in a terminal: the core's control characters (an escape sequence
    // rewrites the screen) are written as their Unicode pictures; a tab stays a tab, and the C1
    // controls (U+0080-U+009F, CSI among them) have no picture and read as U+FFFD.
    for (QString& line : lines) {
        for (QChar& c : line) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                c = QChar(0x2400 + c.unicode());
            else if (c.unicode() == 0x7f)
                c = QChar(0x2421);
            else if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
                c = QChar(0xfffd);
        }
    }
    QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    if (!lines.isEmpty())
        text.append('\n');
    const QString stem = QStringLiteral("narvex-log-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    try {
        const QString path = platform::writeNewPrivateFile(platform::documentsFolder(), stem,
                                                           QStringLiteral(".txt"), text);
        toast(texts::exportedTo(path), false);
    } catch (const std::exception& e) {
        toast(texts::exportFailed(texts::failure(platform::logFailure("Log export", e))), true);
    }
}

#include "moc_log_page.cpp"
