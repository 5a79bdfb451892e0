// The remote protocol's document (docs/remote-protocol.md) is replayed
// here, so what it shows cannot drift from what the desk answers: every
// "exchange" block's sent lines (">") go through the desk's handling of a
// remote text, against the document's own example library, and the lines
// received ("<") must be exactly its replies.

#include "control/remote_protocol.h"
#include "control/remote_messages.h"
#include "host/remote_limits.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace vorn;
using namespace vorn::control;

namespace {

QString documentText() {
    // VORN_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
    // A file that can't be opened gives an empty text, which the tests must treat as a failure.
    QFile f(QStringLiteral(VORN_SOURCE_DIR "/docs/remote-protocol.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The library the document's examples were made on, as its text gives it.
Doc exampleLibrary(const QString& doc) {
    // The dot has to match line breaks, as the library spans several lines, and the lazy group
    // stops at the first closing fence. Only the first library block is read; with none the result
    // is null.
    const auto m = QRegularExpression(QStringLiteral("```library\\n(.*?)```"),
                                      QRegularExpression::DotMatchesEverythingOption)
                       .match(doc);
    return m.hasMatch() ? test::docFromText(m.captured(1).toStdString()) : nullptr;
}

} // namespace

TEST(RemoteDocument, EveryExchangeIsWhatTheDeskAnswers) {
    const QString doc = documentText();
    ASSERT_FALSE(doc.isEmpty());
    const Doc lib = exampleLibrary(doc);
    ASSERT_TRUE(lib);
    PlayerState state;
    // The documented replies are compared with what this state yields, so the examples and this
    // master volume have to change together.
    state.master = 0.8;
    const QRegularExpression block(QStringLiteral("```exchange\\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    int exchanges = 0;
    for (auto it = block.globalMatch(doc); it.hasNext();) {
        const QStringList lines = it.next().captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList expected, got;
        for (const QString& line : lines) {
            // The prefix includes the space, and mid(2) removes both characters before the text is
            // handled. Lines with neither prefix are ignored.
            if (line.startsWith(QLatin1String("> "))) {
                ++exchanges;
                // The version is fixed here, so a documented hello reply must show 0.3.7 whatever
                // the build's own version is.
                const RemoteReply reply = handleRemoteText(line.mid(2), *lib, state, nullptr, QStringLiteral("0.3.7"));
                for (const auto& r : reply.replies)
                    got << QStringLiteral("< ") + QString::fromUtf8(messageText(r));
            } else if (line.startsWith(QLatin1String("< "))) {
                expected << line;
            }
        }
        // Replies are compared per block, in order, and not per sent line. A command that is
        // handed back to run adds nothing to the list, so the document shows it as a sent line
        // with no answer after it.
        EXPECT_EQ(got, expected);
        // With this variable set, the actual replies are printed whether or not they matched.
        if (qEnvironmentVariableIsSet("VORN_PRINT_EXCHANGES"))
            for (const QString& g : got)
                std::printf("%s\n", qPrintable(g));
    }
    // Counts sent lines, not blocks. It keeps the test from passing on nothing when the fences
    // change and the pattern no longer matches.
    EXPECT_GE(exchanges, 8);
}

TEST(RemoteDocument, ItsLimitsAreTheLinksOwn) {
    using namespace vorn::remote;
    const QString doc = documentText();
    // Each row is built from the link's constants and looked up as a substring, so spacing and
    // punctuation must match exactly, while a row in the document may go on after the part given
    // here. Times are divided as integers: 2500 ms would be written as 2 s.
    const QStringList rows{
        QStringLiteral("| Ports | %1 to %2, on 127.0.0.1 |").arg(kFirstPort).arg(kLastPort),
        QStringLiteral("| Request head | at most %1 bytes within %2 s |").arg(kMaxHeadBytes).arg(kHeadTimeoutMs / 1000),
        QStringLiteral("| One message | %1 bytes | \"message too large\"").arg(kMaxMessageBytes),
        QStringLiteral("| One frame or message | %1 bytes | closed with %2 |").arg(kMaxFrameBytes).arg(kCloseTooBig),
        QStringLiteral("| Messages | %1 a second, bursts of %2 | dropped, with \"%3\" at most once a second; %4 s of "
                       "excess in a row: closed with %5 \"%3\" |")
            .arg(kRatePerSecond)
            .arg(kRateBurst)
            .arg(QLatin1String(kTooManyReason))
            .arg(kExcessCloseMs / 1000)
            .arg(kClosePolicy),
        QStringLiteral("| Unsent to a deck | %1 bytes | closed with %2 \"%3\" |")
            .arg(kMaxUnsentBytes)
            .arg(kClosePolicy)
            .arg(QLatin1String(kTooSlowReason)),
        QStringLiteral("| Text that is not UTF-8 | none | closed with %1 |").arg(kCloseNotUtf8),
        QStringLiteral("| Vorn quits | | closed with %1 |").arg(kCloseGoingAway),
    };
    for (const QString& row : rows)
        EXPECT_TRUE(doc.contains(row)) << row.toStdString();
    // Cuts the bare message out of the JSON text: the prefix and one opening quote go from the
    // front, the closing quote and brace from the end. A text ending in "message":"abc"} would
    // leave abc.
    EXPECT_TRUE(doc.contains(QString::fromLatin1(kTooLargeText).mid(QStringLiteral(R"({"type":"error","message":)").size() + 1).chopped(2)));
}
