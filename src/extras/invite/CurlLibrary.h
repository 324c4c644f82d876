#pragma once

#include <QString>
#include <curl/curl.h>

// libcurl, loaded the first time an e-mail is sent rather than when the program starts: linked
// in, it and the two dozen libraries it needs (TLS, Kerberos, LDAP, SSH ...) would be mapped and
// relocated at every start for a feature most runs never use. Only the headers are used at build
// time; the functions are looked up in the library once and kept for the life of the process.
class CurlLibrary {
public:
    // The loaded library, or nullptr with the reason in `error`. Safe from any thread.
    static const CurlLibrary* get(QString* error);

    decltype(&::curl_easy_init) easyInit = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

private:
    CurlLibrary() = default;
};
