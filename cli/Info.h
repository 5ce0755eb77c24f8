#pragma once

// `corvelle info`: what is known of a disc, as text for a person or as one JSON object.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "cli/DiscFacts.h"

namespace cli {

QString InfoText(const TDiscFacts& facts);
QByteArray InfoJson(const TDiscFacts& facts);

struct ParsedArgs;
// A usage problem of the arguments; empty when there is none.
QString CheckInfo(const ParsedArgs& args);
// Runs the command; the process's exit status.
int RunInfo(const ParsedArgs& args);

} // namespace cli
