#include "platform/http_answer.h"

#include "platform/http.h"
#include "platform/response_text.h"

#include <cstring>

namespace platform {
namespace {

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool tokenListHas(QByteArrayView list, QByteArrayView token) {
    for (const QByteArray& part : list.toByteArray().split(','))
        if (trimmed(part).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

HttpAnswerReader::HttpAnswerReader(qint64 bodyLimit) : m_bodyLimit(bodyLimit) {}

qsizetype HttpAnswerReader::lineLimit() const {
    if (m_phase == Phase::ChunkLine || m_phase == Phase::ChunkEnd)
        return kMaxChunkLineBytes;
    return kMaxHeadBytes - m_headBytes;
}

void HttpAnswerReader::feed(QByteArrayView bytes) {
    while (!bytes.isEmpty() && m_state == State::Reading) {
        if (m_phase == Phase::Body || m_phase == Phase::ChunkData) {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, bytes.size()));
            if (!addToBody(bytes.first(take)))
                return;
            bytes = bytes.sliced(take);
            m_remaining -= take;
            if (m_remaining == 0) {
                if (m_phase == Phase::Body)
                    done();
                else
                    m_phase = Phase::ChunkEnd;
            }
            continue;
        }
        if (m_phase == Phase::UntilClose) {
            addToBody(bytes);
            return;
        }
        // A phase read by lines: up to the next line feed, held to the phase's limit.
        const auto* end =
            static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
        const qsizetype piece = end ? qsizetype(end - bytes.data()) : bytes.size();
        if (m_line.size() + piece > lineLimit()) {
            if (m_phase == Phase::ChunkLine || m_phase == Phase::ChunkEnd)
                tooLarge("a chunk line longer than the limit");
            else
                tooLarge("a head larger than the limit");
            return;
        }
        m_line.append(bytes.first(piece));
        if (!end)
            return;
        bytes = bytes.sliced(piece + 1);
        qsizetype length = m_line.size();
        if (length > 0 && m_line[length - 1] == '\r')
            --length;
        if (m_phase != Phase::ChunkLine && m_phase != Phase::ChunkEnd)
            m_headBytes += m_line.size() + 1;
        const QByteArray held = std::exchange(m_line, QByteArray());
        takeLine(QByteArrayView(held).first(length));
    }
}

void HttpAnswerReader::takeLine(QByteArrayView line) {
    switch (m_phase) {
    case Phase::StatusLine:
        takeStatusLine(line);
        break;
    case Phase::Headers:
        if (line.isEmpty())
            headEnded();
        else
            takeHeaderLine(line);
        break;
    case Phase::ChunkLine:
        takeChunkLine(line);
        break;
    case Phase::ChunkEnd:
        if (!line.isEmpty())
            fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a chunk without its end");
        else
            m_phase = Phase::ChunkLine;
        break;
    case Phase::Trailer:
        if (line.isEmpty())
            done();
        else if (++m_headerLines > kMaxHeaderLines)
            tooLarge("more header lines than the limit");
        break;
    default:
        break;
    }
}

void HttpAnswerReader::takeStatusLine(QByteArrayView line) {
    // "HTTP/1.1 200 OK": the version, a space, three digits, then a reason phrase or nothing.
    if (!line.startsWith("HTTP/") || line.size() < 12 || line[5] != '1' || line[6] != '.' ||
        !isDigit(line[7]) || line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) ||
        !isDigit(line[11]) || (line.size() > 12 && line[12] != ' ')) {
        fail(FailureKind::AnswerUnreadable, "Not an HTTP answer");
        return;
    }
    m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (m_status < 100) {
        fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a status below 100");
        return;
    }
    m_phase = Phase::Headers;
}

void HttpAnswerReader::takeHeaderLine(QByteArrayView line) {
    if (++m_headerLines > kMaxHeaderLines) {
        tooLarge("more header lines than the limit");
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded line continues the header before it.
        if (m_headers.empty()) {
            fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a folded first header");
            return;
        }
        QByteArray& value = m_headers.back().second;
        value += ' ';
        value += trimmed(line).toByteArray();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a header line without a name");
        return;
    }
    m_headers.emplace_back(trimmed(line.first(colon)).toByteArray(),
                           trimmed(line.sliced(colon + 1)).toByteArray());
}

void HttpAnswerReader::headEnded() {
    if (m_status < 200 && m_status != 101) {
        // An interim answer (100 Continue, 103 Early Hints): the real one follows. Its bytes
        // count towards the head's limits, so that an endless row of them ends too.
        m_headers.clear();
        m_phase = Phase::StatusLine;
        return;
    }
    bool chunked = false;
    std::optional<qint64> length;
    for (const auto& [name, value] : m_headers) {
        if (QByteArrayView(name).compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            chunked = tokenListHas(value, "chunked");
        } else if (QByteArrayView(name).compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = !value.isEmpty() && value.size() <= 18;
            for (const char c : value)
                ok = ok && isDigit(c);
            const qint64 declared = ok ? value.toLongLong(&ok) : -1;
            if (!ok || (length && *length != declared)) {
                fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a bad Content-Length");
                return;
            }
            length = declared;
        }
    }
    if (m_status == 204 || m_status == 304 || m_status == 101) {
        done();
    } else if (chunked) {
        m_phase = Phase::ChunkLine;
    } else if (length) {
        if (*length > m_bodyLimit) {
            bodyTooLarge();
            return;
        }
        m_remaining = *length;
        m_phase = Phase::Body;
        if (m_remaining == 0)
            done();
    } else {
        m_phase = Phase::UntilClose;
    }
}

void HttpAnswerReader::takeChunkLine(QByteArrayView line) {
    // The size in hex, then perhaps ";name=value" extensions, which mean nothing here.
    const qsizetype semicolon = line.indexOf(';');
    const QByteArrayView digits = trimmed(semicolon < 0 ? line : line.first(semicolon));
    if (digits.isEmpty() || digits.size() > 15) {
        fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a bad chunk size");
        return;
    }
    qint64 size = 0;
    for (const char c : digits) {
        const int value = hexDigitValue(static_cast<unsigned char>(c));
        if (value < 0) {
            fail(FailureKind::AnswerUnreadable, "Not an HTTP answer: a bad chunk size");
            return;
        }
        size = size * 16 + value;
    }
    if (size > m_bodyLimit - m_body.size()) {
        bodyTooLarge();
        return;
    }
    if (size == 0) {
        m_phase = Phase::Trailer;
        return;
    }
    m_remaining = size;
    m_phase = Phase::ChunkData;
}

bool HttpAnswerReader::addToBody(QByteArrayView bytes) {
    if (bytes.size() > m_bodyLimit - m_body.size()) {
        bodyTooLarge();
        return false;
    }
    m_body.append(bytes);
    return true;
}

void HttpAnswerReader::closed() {
    if (m_state != State::Reading)
        return;
    if (m_phase == Phase::UntilClose) {
        done();
        return;
    }
    fail(FailureKind::NoConnection,
         headComplete() ? "Connection closed before the answer's body was complete"
                        : "Connection closed before the answer's head was complete");
}

void HttpAnswerReader::fail(FailureKind kind, const char* detail) {
    m_state = State::Failed;
    m_failure = Failure(kind, detail);
    m_line.clear();
    m_body = QByteArray();
}

void HttpAnswerReader::tooLarge(const char* detail) {
    m_state = State::Failed;
    m_failure =
        Failure(FailureKind::AnswerTooLarge,
                std::string("Answer refused: ") + detail + " (" + std::to_string(kMaxHeadBytes) +
                    " bytes, " + std::to_string(kMaxHeaderLines) + " lines, chunk lines " +
                    std::to_string(kMaxChunkLineBytes) + ")");
    m_line.clear();
    m_body = QByteArray();
}

void HttpAnswerReader::bodyTooLarge() {
    m_state = State::Failed;
    m_bodyTooLarge = true;
    m_failure = AnswerTooLargeError(m_bodyLimit);
    m_line.clear();
    m_body = QByteArray(); // a failed answer holds nothing
}

void HttpAnswerReader::done() {
    m_state = State::Done;
    m_line.clear();
}

} // namespace platform
