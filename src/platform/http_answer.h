#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace platform {

// The most an answer's head may hold before the request fails as too large: its bytes (status
// line and header lines, interim 1xx heads and a chunked body's trailer included) and its header
// lines. A console's head is a few hundred bytes and a dozen lines; a reverse proxy in front of
// it adds a few more. Past these nothing legitimate arrives, and a head held without end is what
// a hostile or broken server uses to take the phone's memory.
inline constexpr qsizetype kMaxHeadBytes = 64 * 1024;
inline constexpr int kMaxHeaderLines = 100;
// A chunked body's size line: the size in hex and any extensions after it.
inline constexpr qsizetype kMaxChunkLineBytes = 1024;

// Reads one HTTP/1.1 answer from the bytes a connection delivers, in pieces of any size, and
// holds no more than its limits allow: the head to kMaxHeadBytes and kMaxHeaderLines, each chunk
// line to kMaxChunkLineBytes, the body to the limit it is given. The framing is the answer's
// own: chunked, a Content-Length, or everything until the connection closes; 1xx heads are
// passed over, and 204 and 304 have no body. Once it is done or failed it takes nothing more.
class HttpAnswerReader {
public:
    enum class State { Reading, Done, Failed };

    explicit HttpAnswerReader(qint64 bodyLimit);

    // Takes the next bytes of the connection.
    void feed(QByteArrayView bytes);
    // The connection closed: an answer read until the close is done, any other is cut.
    void closed();

    State state() const { return m_state; }
    // Why it failed (a Failure of its kind; AnswerTooLargeError for the body), once it has.
    const std::optional<Failure>& failure() const { return m_failure; }
    int status() const { return m_status; }
    // Every header line as received, one entry per line, in order.
    const std::vector<std::pair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    const QByteArray& body() const { return m_body; }
    // Whether it failed because the body passed its limit.
    bool bodyPastLimit() const { return m_bodyTooLarge; }
    // Whether the whole head has arrived (the body may still be coming).
    bool headComplete() const { return m_phase != Phase::StatusLine && m_phase != Phase::Headers; }

private:
    enum class Phase {
        StatusLine,
        Headers,
        Body,
        UntilClose,
        ChunkLine,
        ChunkData,
        ChunkEnd,
        Trailer
    };

    // One complete line (without its line end) in a phase read by lines.
    void takeLine(QByteArrayView line);
    void takeStatusLine(QByteArrayView line);
    void takeHeaderLine(QByteArrayView line);
    void headEnded();
    void takeChunkLine(QByteArrayView line);
    bool addToBody(QByteArrayView bytes);
    void fail(FailureKind kind, const char* detail);
    void tooLarge(const char* detail);
    void bodyTooLarge();
    void done();
    qsizetype lineLimit() const;

    qint64 m_bodyLimit;
    State m_state = State::Reading;
    Phase m_phase = Phase::StatusLine;
    std::optional<Failure> m_failure;
    int m_status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    QByteArray m_line;
    qsizetype m_headBytes = 0;
    int m_headerLines = 0;
    bool m_bodyTooLarge = false;
    qint64 m_remaining = 0; // of the Content-Length, or of the chunk being read
};

} // namespace platform
