#include "pages/log_page.h"

#include "platform/files.h"
#include "platform/integrations.h"

#include <QDateTime>
#include <algorithm>

LogListModel::LogListModel(QObject* parent) : QAbstractListModel(parent) {}

void LogListModel::setLog(AgentLog* log) {
    if (_log == log)
        return;
    if (_log)
        disconnect(_log, nullptr, this, nullptr);
    _clear();
    _log = log;
    if (!_log)
        return;
    // Start from the log's first line, so that the first sync inserts everything it holds.
    _end = _log->appended() - static_cast<std::uint64_t>(_log->count());
    connect(_log, &AgentLog::changed, this, &LogListModel::_sync);
    connect(_log, &AgentLog::redactionChanged, this, &LogListModel::_redactAll);
    _sync();
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != TextRole && role != Qt::DisplayRole)
        return {};
    return _rows[static_cast<size_t>(index.row())];
}

QHash<int, QByteArray> LogListModel::roleNames() const {
    return {{TextRole, "text"}};
}

void LogListModel::_clear() {
    if (_rows.empty())
        return;
    beginRemoveRows({}, 0, static_cast<int>(_rows.size()) - 1);
    _rows.clear();
    endRemoveRows();
}

void LogListModel::_sync() {
    const std::uint64_t total = _log->appended();
    const std::uint64_t size = static_cast<std::uint64_t>(_log->count());
    const std::uint64_t logFirst = total - size;
    const std::uint64_t rowsFirst = _end - _rows.size();

    // Lines the log has dropped from its front since the last look.
    const std::uint64_t dropped =
        std::min<std::uint64_t>(_rows.size(), logFirst > rowsFirst ? logFirst - rowsFirst : 0);
    if (dropped > 0) {
        beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
        _rows.erase(_rows.begin(), _rows.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    // Lines that arrived and are still held; more than the log keeps may have come between looks.
    const std::uint64_t from = std::max(_end, logFirst);
    if (from < total) {
        const int at = static_cast<int>(_rows.size());
        beginInsertRows({}, at, at + static_cast<int>(total - from) - 1);
        for (std::uint64_t i = from; i < total; ++i)
            _rows.push_back(_log->line(static_cast<int>(i - logFirst)));
        endInsertRows();
    }
    _end = total;
}

void LogListModel::_redactAll() {
    if (_rows.empty())
        return;
    const std::uint64_t logFirst = _log->appended() - static_cast<std::uint64_t>(_log->count());
    const std::uint64_t rowsFirst = _end - _rows.size();
    for (size_t i = 0; i < _rows.size(); ++i)
        _rows[i] = _log->line(static_cast<int>(rowsFirst + i - logFirst));
    emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1), {TextRole});
}

LogPageState::LogPageState(QObject* parent) : QObject(parent) {
    _shown.setSourceModel(&_model);
    _shown.setFilterRole(LogListModel::TextRole);
    _shown.setFilterCaseSensitivity(Qt::CaseInsensitive);
    const auto countMayHaveChanged = [this] {
        if (_filtering || _shown.rowCount() == _lastShownCount)
            return;
        _lastShownCount = _shown.rowCount();
        emit shownCountChanged();
    };
    connect(&_shown, &QAbstractItemModel::rowsInserted, this, countMayHaveChanged);
    connect(&_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!_filtering)
            emit shownLinesChanged();
    });
    connect(&_shown, &QAbstractItemModel::rowsRemoved, this, countMayHaveChanged);
    connect(&_shown, &QAbstractItemModel::modelReset, this, countMayHaveChanged);
    connect(&_shown, &QAbstractItemModel::layoutChanged, this, countMayHaveChanged);
}

void LogPageState::setLog(AgentLog* log) {
    if (_model.log() == log)
        return;
    _model.setLog(log);
    emit logChanged();
}

void LogPageState::setFilter(const QString& filter) {
    if (_filter == filter)
        return;
    _filter = filter;
    // Matched as typed: no character of the filter has a meaning of its own. The proxy removes
    // and inserts rows in runs; the count is told once, when all runs are done.
    _filtering = true;
    _shown.setFilterFixedString(filter);
    _filtering = false;
    emit filterChanged();
    if (_shown.rowCount() != _lastShownCount) {
        _lastShownCount = _shown.rowCount();
        emit shownCountChanged();
    }
    emit shownLinesChanged();
}

QStringList LogPageState::shownLines() const {
    QStringList lines;
    lines.reserve(_shown.rowCount());
    for (int row = 0; row < _shown.rowCount(); ++row)
        lines.append(_shown.index(row, 0).data(LogListModel::TextRole).toString());
    return lines;
}

void LogPageState::copyAll() {
    const QStringList lines = shownLines();
    platform::copyToClipboard(lines.join(QLatin1Char('\n')));
    emit toast(QStringLiteral("已复制 %1 行").arg(lines.size()), false);
}

void LogPageState::exportLines() {
    const QStringList lines = shownLines();
    QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    if (!lines.isEmpty())
        text.append('\n');
    const QString stem = QStringLiteral("narvex-log-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    try {
        const QString path = platform::writeNewPrivateFile(platform::documentsFolder(), stem,
                                                           QStringLiteral(".txt"), text);
        emit toast(QStringLiteral("已导出到 ") + path, false);
    } catch (const std::exception& e) {
        emit toast(QStringLiteral("导出失败: ") + QString::fromUtf8(e.what()), true);
    }
}
