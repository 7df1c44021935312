#pragma once

#include <libpq-fe.h>

// libpq, opened on first use. Most jobs keep their records in the embedded database; linked,
// libpq and the libraries behind it (TLS, Kerberos, LDAP) were loaded at every program start,
// and the start-up that `make bench` times paid for them.
struct TLibpq {
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconnectStartParams) PQconnectStartParams;
    decltype(&::PQconnectPoll) PQconnectPoll;
    decltype(&::PQsetErrorVerbosity) PQsetErrorVerbosity;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword;
    decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQsendQuery) PQsendQuery;
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQconsumeInput) PQconsumeInput;
    decltype(&::PQisBusy) PQisBusy;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQexec) PQexec;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQcmdTuples) PQcmdTuples;
    decltype(&::PQclear) PQclear;
};

// The library's entry points, loading it the first time; thread-safe. Throws
// TRecordsUnreachable when libpq.so.5 can't be loaded or lacks one of them.
const TLibpq &Libpq();
