#include "services/tessal_ffi.h"

#include "platform/response_text.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

std::unique_ptr<TessalFFI> TessalFFI::m_instance;
TessalFFI::SymbolLookup TessalFFI::m_lookupOverride;

TessalFFI& TessalFFI::instance() {
    if (!m_instance)
        m_instance = resolve();
    return *m_instance;
}

void TessalFFI::setSymbolLookupForTesting(SymbolLookup lookup) {
    m_lookupOverride = std::move(lookup);
    m_instance.reset();
}

TessalFFI::SymbolLookup TessalFFI::processLookup() {
    if (m_lookupOverride)
        return m_lookupOverride;
    // The process's own symbol table: the executable and every library loaded with it.
    void* self = dlopen(nullptr, RTLD_NOW);
    return [self](const char* name) { return dlsym(self, name); };
}

std::unique_ptr<TessalFFI> TessalFFI::resolve() {
    std::unique_ptr<TessalFFI> ffi(new TessalFFI());
    ffi->m_lib = processLookup();
    auto find = [&](const char* name) {
        void* symbol = ffi->m_lib(name);
        if (!symbol)
            throw std::runtime_error(std::string("agent core function not found: ") + name);
        return symbol;
    };
    ffi->m_startAgent = reinterpret_cast<StartAgentFn>(find("StartAgent"));
    ffi->m_stopAgent = reinterpret_cast<NoArgFn>(find("StopAgent"));
    ffi->m_getStatus = reinterpret_cast<NoArgFn>(find("GetStatus"));
    ffi->m_getLogs = reinterpret_cast<GetLogsFn>(find("GetLogs"));
    ffi->m_getVersion = reinterpret_cast<NoArgFn>(find("GetVersion"));
    ffi->m_freeCString = reinterpret_cast<FreeCStringFn>(find("FreeCString"));
    return ffi;
}

QString TessalFFI::callAndFree(char* result) {
    if (!result)
        throw std::runtime_error("agent core returned no text");
    std::optional<QString> text =
        platform::decodeUtf8Strict(QByteArrayView(result, qsizetype(std::strlen(result))));
    // The text is the core's: hand it back right after the copy, whatever the copy gave.
    m_freeCString(result);
    if (!text)
        throw std::runtime_error("agent core returned text that is not valid UTF-8");
    return *text;
}

platform::Json TessalFFI::callJson(char* result) {
    platform::Json answer = platform::parseJson(callAndFree(result));
    platform::requireObject(answer, "agent core answer");
    return answer; // moved, not copied: hence not const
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

QString TessalFFI::getVersion() {
    return callAndFree(m_getVersion());
}
