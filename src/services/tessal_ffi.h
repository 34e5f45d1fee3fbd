#pragma once

#include "platform/integrations.h"
#include "platform/json.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// The one bridge to the agent core, a native library linked into this process. It finds the six C
// functions by name among the process's symbols and owns every rule about who frees the strings
// that cross the border.
class TessalFFI {
public:
    using SymbolLookup = platform::SymbolLookup;

    // Finds the six functions with `lookup` (the integrations' one; an empty one is the
    // process's). Throws an AgentCoreIncomplete failure naming the first missing function. Every
    // other call throws the core's faults as failures of their kind (AgentCoreSilent,
    // AgentCoreUnreadable).
    explicit TessalFFI(const SymbolLookup& lookup);

    platform::Json startAgent(const platform::Json& config);
    platform::Json stopAgent();
    platform::Json getStatus();
    platform::Json getLogs(std::int32_t offset);

    // A log answer as the log keeps it, read without building the whole answer: the newest
    // `maxLines` lines, each cut to `maxLineChars` characters with kCutMark after it, and the
    // "offset" member (null when absent or null). Throws for an answer that is not an object,
    // whose "logs" is not an array of strings, or that is not JSON, before anything is kept.
    struct LogAnswer {
        std::vector<QString> lines;
        platform::Json offset;
    };
    // What a cut line ends with, so that a reader sees it is not whole.
    static const QString kCutMark;
    LogAnswer readLogs(std::int32_t offset, size_t maxLines, qsizetype maxLineChars);
    // The same reading, of an answer's text; for the bridge and fuzz targets.
    static LogAnswer readLogAnswer(std::string_view json, size_t maxLines, qsizetype maxLineChars);
    // The most of one log answer read, in bytes: past it the lines of the first
    // kMaxLogAnswerBytes are kept, with a line that says how much was left out, and the offset
    // is read from the answer's end.
    static constexpr qsizetype kMaxLogAnswerBytes = 8 * 1024 * 1024;
    static LogAnswer readLongLogAnswer(std::string_view json, size_t maxLines,
                                       qsizetype maxLineChars);
    QString getVersion();

private:
    using StartAgentFn = char* (*)(char*);
    using NoArgFn = char* (*)();
    using GetLogsFn = char* (*)(std::int32_t);
    using FreeCStringFn = void (*)(char*);

    QString callAndFree(char* result);
    platform::Json callJson(char* result);

    SymbolLookup m_lib;
    StartAgentFn m_startAgent = nullptr;
    NoArgFn m_stopAgent = nullptr;
    NoArgFn m_getStatus = nullptr;
    GetLogsFn m_getLogs = nullptr;
    NoArgFn m_getVersion = nullptr;
    FreeCStringFn m_freeCString = nullptr;
};
