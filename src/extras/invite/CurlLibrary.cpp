/*
 * Loads libcurl with dlopen on first use and fills one static table of function pointers, so the
 * library is mapped only when mail is sent. std::call_once runs the load once even when several
 * threads ask. Every later call returns the same table or the same failure text. The global
 * initialisation runs only after every listed function has been found.
 */
#include "extras/invite/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace {
// The run-time name of the library whose headers we build against (libcurl's ABI 4).
constexpr const char* libraryName = "libcurl.so.4";

// Casts the symbol's address to the pointer type of the field it fills; a missing symbol leaves
// nullptr there and gives false.
template <typename Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}
} // namespace

const CurlLibrary* CurlLibrary::get(QString* error) {
    static std::once_flag once;
    static CurlLibrary library;
    static const CurlLibrary* loaded = nullptr;
    static QString failure;
    std::call_once(once, [] {
        void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = QString::fromLocal8Bit(::dlerror());
            return;
        }
        decltype(&::curl_global_init) globalInit = nullptr;
        // The && chain stops at the first missing name, so the dlerror text below describes that
        // name.
        const bool complete = resolve(handle, "curl_global_init", globalInit) &&
                              resolve(handle, "curl_easy_init", library.easyInit) &&
                              resolve(handle, "curl_easy_setopt", library.easySetopt) &&
                              resolve(handle, "curl_easy_perform", library.easyPerform) &&
                              resolve(handle, "curl_easy_getinfo", library.easyGetinfo) &&
                              resolve(handle, "curl_easy_strerror", library.easyStrerror) &&
                              resolve(handle, "curl_easy_cleanup", library.easyCleanup) &&
                              resolve(handle, "curl_slist_append", library.slistAppend) &&
                              resolve(handle, "curl_slist_free_all", library.slistFreeAll);
        if (!complete) {
            failure = QStringLiteral("%1 lacks a function: %2")
                          .arg(QLatin1String(libraryName), QString::fromLocal8Bit(::dlerror()));
            return;
        }
        // Kept loaded for good: libcurl's global state cannot be torn down safely while another
        // library of the process may use it.
        globalInit(CURL_GLOBAL_DEFAULT);
        loaded = &library;
    });
    if (!loaded && error)
        *error = failure;
    return loaded;
}
