#pragma once

#include <QString>

struct RecordedRequest;

// A request's query as a web server reads it (RecordedRequest::query keeps it as sent).

// The first query item named `name`: "+" is a space and every percent escape is decoded
// (UTF-8); empty when the item is absent.
QString serverQueryValue(const RecordedRequest &request, const QString &name);
bool serverHasQueryValue(const RecordedRequest &request, const QString &name);
