// An HTTP/1.1 answer as a connection delivers it. Input: one byte that picks the body's limit
// and how the bytes are split into reads, then the bytes the server sends.
#include "platform/http_answer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qint64 limit = qint64(1) << (data[0] & 0x0f); // 1 byte to 32 KiB
    const qsizetype split = (data[0] >> 4) + 1;         // reads of 1 to 16 bytes
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    platform::HttpAnswerReader reader(limit);
    for (qsizetype at = 0; at < bytes.size(); at += split)
        reader.feed(bytes.sliced(at, std::min(split, bytes.size() - at)));
    reader.closed();

    // The same bytes in one read end the same way: the framing does not depend on the pieces.
    platform::HttpAnswerReader whole(limit);
    whole.feed(bytes);
    whole.closed();
    if (reader.state() != whole.state() || reader.body() != whole.body() ||
        reader.status() != whole.status())
        std::abort();

    if (reader.state() == platform::HttpAnswerReader::State::Reading)
        std::abort(); // a closed connection always ends the answer
    if (reader.state() == platform::HttpAnswerReader::State::Failed && !reader.failure())
        std::abort();
    if (reader.body().size() > limit)
        std::abort();
    if (qsizetype(reader.headers().size()) > platform::kMaxHeaderLines)
        std::abort();
    if (reader.state() == platform::HttpAnswerReader::State::Done &&
        (reader.status() < 100 || reader.status() > 999))
        std::abort();
    return 0;
}
