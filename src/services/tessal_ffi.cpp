#include "services/tessal_ffi.h"

#include "platform/response_text.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

std::unique_ptr<TessalFFI> TessalFFI::_instance;
TessalFFI::SymbolLookup TessalFFI::_lookupOverride;

TessalFFI& TessalFFI::instance() {
    if (!_instance)
        _instance = _init();
    return *_instance;
}

void TessalFFI::setSymbolLookupForTesting(SymbolLookup lookup) {
    _lookupOverride = std::move(lookup);
    _instance.reset();
}

TessalFFI::SymbolLookup TessalFFI::_loadLibrary() {
    if (_lookupOverride)
        return _lookupOverride;
    // The process's own symbol table: the executable and every library loaded with it.
    void* self = dlopen(nullptr, RTLD_NOW);
    return [self](const char* name) { return dlsym(self, name); };
}

std::unique_ptr<TessalFFI> TessalFFI::_init() {
    std::unique_ptr<TessalFFI> ffi(new TessalFFI());
    ffi->_lib = _loadLibrary();
    auto find = [&](const char* name) {
        void* symbol = ffi->_lib(name);
        if (!symbol)
            throw std::runtime_error(std::string("agent core function not found: ") + name);
        return symbol;
    };
    ffi->_startAgent = reinterpret_cast<StartAgentFn>(find("StartAgent"));
    ffi->_stopAgent = reinterpret_cast<NoArgFn>(find("StopAgent"));
    ffi->_getStatus = reinterpret_cast<NoArgFn>(find("GetStatus"));
    ffi->_getLogs = reinterpret_cast<GetLogsFn>(find("GetLogs"));
    ffi->_getVersion = reinterpret_cast<NoArgFn>(find("GetVersion"));
    ffi->_freeCString = reinterpret_cast<FreeCStringFn>(find("FreeCString"));
    return ffi;
}

QString TessalFFI::_callAndFree(char* result) {
    if (!result)
        throw std::runtime_error("agent core returned no text");
    std::optional<QString> text =
        platform::decodeUtf8Strict(QByteArrayView(result, qsizetype(std::strlen(result))));
    // The text is the core's: hand it back right after the copy, whatever the copy gave.
    _freeCString(result);
    if (!text)
        throw std::runtime_error("agent core returned text that is not valid UTF-8");
    return *text;
}

platform::Json TessalFFI::_callJson(char* result) {
    platform::Json answer = platform::parseJson(_callAndFree(result));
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
        platform::Json answer = _callJson(_startAgent(argument));
        std::free(argument);
        return answer;
    } catch (...) {
        std::free(argument);
        throw;
    }
}

platform::Json TessalFFI::stopAgent() {
    return _callJson(_stopAgent());
}

platform::Json TessalFFI::getStatus() {
    return _callJson(_getStatus());
}

platform::Json TessalFFI::getLogs(std::int32_t offset) {
    return _callJson(_getLogs(offset));
}

QString TessalFFI::getVersion() {
    return _callAndFree(_getVersion());
}
