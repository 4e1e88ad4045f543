// Numbers in text, by stage: the grammar of formatted extraction
// (text/decimal_grammar.h), the conversion of what it accepts to the
// nearest double (text/decimal_conversion.h), and the usual spellings read
// in place without the grammar (text/decimal_short.h).
#pragma once

#include "text/decimal_conversion.h"
#include "text/decimal_grammar.h"
#include "text/decimal_short.h"
