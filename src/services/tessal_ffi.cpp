#include "services/tessal_ffi.h"

#include <QScopeGuard>
#include <deque>

#include "platform/failure.h"
#include "platform/response_text.h"
#include "services/texts.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

TessalFFI::TessalFFI(const SymbolLookup& lookup)
    : m_lib(lookup ? lookup : platform::processSymbols()) {
    auto find = [&](const char* name) {
        void* symbol = m_lib(name);
        if (!symbol)
            throw platform::Failure(platform::FailureKind::AgentCoreIncomplete,
                                    std::string("agent core function not found: ") + name);
        return symbol;
    };
    m_startAgent = reinterpret_cast<StartAgentFn>(find("StartAgent"));
    m_stopAgent = reinterpret_cast<NoArgFn>(find("StopAgent"));
    m_getStatus = reinterpret_cast<NoArgFn>(find("GetStatus"));
    m_getLogs = reinterpret_cast<GetLogsFn>(find("GetLogs"));
    m_getVersion = reinterpret_cast<NoArgFn>(find("GetVersion"));
    m_freeCString = reinterpret_cast<FreeCStringFn>(find("FreeCString"));
}

QString TessalFFI::callAndFree(char* result) {
    if (!result)
        throw platform::Failure(platform::FailureKind::AgentCoreSilent,
                                "agent core returned no text");
    std::optional<QString> text =
        platform::decodeUtf8Strict(QByteArrayView(result, qsizetype(std::strlen(result))));
    // The text is the core's: hand it back right after the copy, whatever the copy gave.
    m_freeCString(result);
    if (!text)
        throw platform::Failure(platform::FailureKind::AgentCoreUnreadable,
                                "agent core returned text that is not valid UTF-8");
    return *text;
}

platform::Json TessalFFI::callJson(char* result) {
    const QString text = callAndFree(result);
    // The JSON reader's kinds speak of a server: the core's answer is told as the core's.
    try {
        platform::Json answer = platform::parseJson(text);
        platform::requireObject(answer, "agent core answer");
        return answer; // moved, not copied: hence not const
    } catch (const platform::Failure& e) {
        throw platform::Failure(platform::FailureKind::AgentCoreUnreadable, e.what());
    }
}

platform::Json TessalFFI::startAgent(const platform::Json& config) {
    const std::string text = config.dump();
    // The argument lives on the C heap, as the core expects, until its answer has been decoded.
    char* argument = static_cast<char*>(std::malloc(text.size() + 1));
    if (!argument)
        throw std::bad_alloc();
    std::memcpy(argument, text.c_str(), text.size() + 1);
    try {
        platform::Json answer = callJson(m_startAgent(argument));
        std::free(argument);
        return answer;
    } catch (...) {
        std::free(argument);
        throw;
    }
}

platform::Json TessalFFI::stopAgent() {
    return callJson(m_stopAgent());
}

platform::Json TessalFFI::getStatus() {
    return callJson(m_getStatus());
}

platform::Json TessalFFI::getLogs(std::int32_t offset) {
    return callJson(m_getLogs(offset));
}

namespace {

// Reads a log answer event by event: nothing of it is held but the lines kept, each cut to its
// limit as it is read, so that a core answering a hundred megabytes costs the app a few.
class LogAnswerReader final : public nlohmann::json_sax<platform::Json> {
public:
    LogAnswerReader(size_t maxLines, qsizetype maxLineChars)
        : m_maxLines(maxLines), m_maxLineChars(maxLineChars) {}

    bool null() override { return scalar(Kind::Null, {}); }
    bool boolean(bool) override { return scalar(Kind::Other, {}); }
    bool number_integer(number_integer_t value) override {
        return scalar(Kind::Integer, platform::Json(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(Kind::Integer, platform::Json(value));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other, {}); }
    bool binary(binary_t&) override { return scalar(Kind::Other, {}); }
    bool string(string_t& value) override {
        if (m_inLogs && m_depth == 2) {
            m_lines.push_back(cut(value));
            if (m_lines.size() > m_maxLines)
                m_lines.pop_front();
            return true;
        }
        return scalar(Kind::Other, {});
    }
    bool start_object(std::size_t) override {
        if (m_depth > 0 && !container())
            return false;
        ++m_depth;
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_depth == 0)
            return fail("agent core answer is not a JSON object but array");
        if (m_depth == 1 && m_expect == Expect::Logs) {
            m_expect = Expect::None;
            m_inLogs = true;
            m_lines.clear();
            ++m_depth;
            return true;
        }
        if (!container())
            return false;
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        if (m_inLogs && m_depth == 1)
            m_inLogs = false;
        return true;
    }
    bool key(string_t& name) override {
        if (m_depth == 1)
            m_expect =
                name == "logs" ? Expect::Logs : (name == "offset" ? Expect::Offset : Expect::None);
        return true;
    }
    // The parser's own text quotes what it last read, which may be megabytes of the answer:
    // the log gets where, not what.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        errorAt = position;
        return fail("agent core logs: not JSON (at byte " + std::to_string(position) + ")");
    }
    std::size_t errorAt = 0;

    std::string error;
    std::deque<QString> m_lines;
    platform::Json offset;

private:
    enum class Kind { Null, Integer, Other };
    enum class Expect { None, Logs, Offset };

    bool fail(std::string why) {
        if (error.empty())
            error = std::move(why);
        return false;
    }
    // A container where a value of the answer's own was expected.
    bool container() {
        if (m_inLogs && m_depth == 2)
            return fail("agent core logs: a line is not a string");
        if (m_depth == 1 && m_expect == Expect::Logs)
            return fail("agent core logs: \"logs\" is not an array");
        if (m_depth == 1 && m_expect == Expect::Offset)
            return fail("agent core logs: \"offset\" is not an integer");
        if (m_depth == 1)
            m_expect = Expect::None;
        return true;
    }
    bool scalar(Kind kind, platform::Json value) {
        if (m_depth == 0)
            return fail("agent core answer is not a JSON object");
        if (m_inLogs && m_depth == 2)
            return fail("agent core logs: a line is not a string");
        if (m_depth == 1 && m_expect == Expect::Logs) {
            m_expect = Expect::None;
            if (kind != Kind::Null)
                return fail("agent core logs: \"logs\" is not an array");
            m_lines.clear();
        } else if (m_depth == 1 && m_expect == Expect::Offset) {
            m_expect = Expect::None;
            if (kind == Kind::Other)
                return fail("agent core logs: \"offset\" is not an integer");
            offset = std::move(value);
        }
        return true;
    }
    QString cut(const std::string& text) const {
        // No more bytes decoded than the limit can hold; a cut falls between characters.
        const size_t room = size_t(m_maxLineChars) * 4;
        if (text.size() <= room)
            return cutChars(platform::fromUtf8(text));
        size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            --end;
        return cutChars(platform::fromUtf8(std::string_view(text).substr(0, end)), true);
    }
    QString cutChars(QString line, bool cutAlready = false) const {
        if (line.size() > m_maxLineChars) {
            qsizetype end = m_maxLineChars;
            if (line[end - 1].isHighSurrogate())
                --end;
            line.truncate(end);
            cutAlready = true;
        }
        if (cutAlready)
            line += TessalFFI::kCutMark;
        return line;
    }

    size_t m_maxLines;
    qsizetype m_maxLineChars;
    int m_depth = 0;
    bool m_inLogs = false;
    Expect m_expect = Expect::None;
};

} // namespace

const QString TessalFFI::kCutMark = QStringLiteral(" …");

TessalFFI::LogAnswer TessalFFI::readLogAnswer(std::string_view json, size_t maxLines,
                                              qsizetype maxLineChars) {
    LogAnswerReader reader(maxLines, maxLineChars);
    const bool ok = platform::Json::sax_parse(json.begin(), json.end(), &reader);
    if (!ok || !reader.error.empty())
        throw platform::Failure(platform::FailureKind::AgentCoreUnreadable,
                                reader.error.empty() ? "agent core logs: not JSON" : reader.error);
    LogAnswer answer;
    answer.lines.assign(std::make_move_iterator(reader.m_lines.begin()),
                        std::make_move_iterator(reader.m_lines.end()));
    answer.offset = std::move(reader.offset);
    return answer;
}

TessalFFI::LogAnswer TessalFFI::readLongLogAnswer(std::string_view json, size_t maxLines,
                                                  qsizetype maxLineChars) {
    // The lines the first kMaxLogAnswerBytes hold, as far as they go: the reading stops where
    // the bytes do, in the middle of the answer.
    LogAnswerReader reader(maxLines, maxLineChars);
    const std::string_view head = json.substr(0, size_t(kMaxLogAnswerBytes));
    platform::Json::sax_parse(head.begin(), head.end(), &reader);
    // Only the end of the bytes read may break it off.
    if (!reader.error.empty() && reader.errorAt + 1 < head.size())
        throw platform::Failure(platform::FailureKind::AgentCoreUnreadable, reader.error);
    // The offset from the answer's end, where the core writes it: without it the next poll
    // could not go on from here, and the lines would come again.
    const std::string_view tail = json.substr(json.size() - std::min<size_t>(json.size(), 256));
    const size_t key = tail.rfind("\"offset\"");
    if (key == std::string_view::npos)
        throw platform::Failure(platform::FailureKind::AgentCoreUnreadable,
                                "agent core logs: an answer past its limit without a closing "
                                "\"offset\"");
    const LogAnswer end = readLogAnswer("{" + std::string(tail.substr(key)), 0, 0);
    LogAnswer answer;
    answer.lines.assign(std::make_move_iterator(reader.m_lines.begin()),
                        std::make_move_iterator(reader.m_lines.end()));
    answer.lines.push_back(texts::logAnswerCut(qint64(json.size()) - kMaxLogAnswerBytes));
    if (answer.lines.size() > maxLines)
        answer.lines.erase(answer.lines.begin());
    answer.offset = end.offset;
    return answer;
}

TessalFFI::LogAnswer TessalFFI::readLogs(std::int32_t offset, size_t maxLines,
                                         qsizetype maxLineChars) {
    char* result = m_getLogs(offset);
    if (!result)
        throw platform::Failure(platform::FailureKind::AgentCoreSilent,
                                "agent core returned no text");
    // The text is the core's: handed back however the reading ends.
    const auto release = qScopeGuard([this, result] { m_freeCString(result); });
    // The reader takes only valid UTF-8, as the answer's strict decoding did. An answer past
    // its limit is read only as far as the limit, so that one poll holds the interface thread
    // for a bounded time whatever the core sends.
    const std::string_view text(result, std::strlen(result));
    if (text.size() > size_t(kMaxLogAnswerBytes))
        return readLongLogAnswer(text, maxLines, maxLineChars);
    return readLogAnswer(text, maxLines, maxLineChars);
}

QString TessalFFI::getVersion() {
    return callAndFree(m_getVersion());
}
