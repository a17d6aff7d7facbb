#pragma once

#include <QString>

namespace zorv::http {

// `text` with the value of every query parameter cut out of each address in it ("?email=&password=").
// Qt's reply error texts name the request's address, and sign-in and sign-up send the password in
// its query: every error text or log line made from a reply passes through here first. An address
// is any run of characters without blanks that holds a "?" with a "=" after it; its names, the
// "=" and the "&" between pairs stay, so the text still says which request failed.
QString withoutQueryValues(const QString &text);

} // namespace zorv::http
