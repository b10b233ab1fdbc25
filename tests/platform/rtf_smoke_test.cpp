#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include "platform/rtf/rtf.h"

namespace rtf = platform::rtf;

TEST(RtfSmoke, ReadsAndWrites) {
    QTextDocument doc;
    rtf::ReadRtf(QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello \\b bold\\b0 caf\\'e9\\par\r\n"
                            "{\\field{\\*\\fldinst{HYPERLINK \"http://x.org\"}}{\\fldrslt{\\ul link}}}\\par\r\n}"),
                 doc);
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Hello boldcafé\nlink"));
    QByteArray out = rtf::WriteRtf(doc);
    printf("%s\n", out.constData());
    QTextDocument again;
    rtf::ReadRtf(out, again);
    EXPECT_EQ(rtf::WriteRtf(again), out);
}
