#pragma once
// The order of keywords on the keyword page: the user's locale, case not counted.
#include <QLocale>

#include "topics/model/keywords_list.h"

namespace topics {

// Keywords in the document code page compared with the locale's collation, case
// not counted and digits compared one by one. A locale Qt has no collation for
// compares by code. The order keeps the sort keys of the keywords it meets: one
// order serves one thread at a time.
TKeywordOrder KeywordOrderFor(const QLocale& locale);
// KeywordOrderFor the program's locale for sorting (QLocale().collation()).
TKeywordOrder UserKeywordOrder();

}  // namespace topics
