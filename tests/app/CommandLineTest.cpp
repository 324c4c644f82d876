#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    QStringList arguments;
    std::optional<int> exitStatus; // nullopt: the program starts
    const char* inOut;             // text expected on standard output
    const char* inErr;             // text expected on standard error
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, AnswersOrLetsTheProgramStart) {
    const Case& c = GetParam();
    QStringList arguments{QStringLiteral("nirvo")};
    arguments += c.arguments;
    const std::optional<CommandLineAnswer> answer =
        AnswerCommandLine(arguments, QStringLiteral("1.29"));
    ASSERT_EQ(answer.has_value(), c.exitStatus.has_value()) << arguments.join(u' ').toStdString();
    if (!answer)
        return;
    EXPECT_EQ(answer->exitStatus, *c.exitStatus);
    EXPECT_TRUE(answer->out.contains(QString::fromUtf8(c.inOut))) << answer->out.toStdString();
    EXPECT_TRUE(answer->err.contains(QString::fromUtf8(c.inErr))) << answer->err.toStdString();
    // Standard output carries only what was asked for; complaints go to standard error.
    EXPECT_EQ(answer->out.isEmpty(), answer->exitStatus != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        Case{{}, std::nullopt, "", ""}, Case{{QStringLiteral("--help")}, 0, "Usage: nirvo", ""},
        Case{{QStringLiteral("-h")}, 0, "--version", ""},
        Case{{QStringLiteral("--version")}, 0, "nirvo 1.29\n", ""},
        // --help wins wherever it stands, even after an unknown option
        Case{{QStringLiteral("--bogus"), QStringLiteral("--help")}, 0, "Usage: nirvo", ""},
        Case{{QStringLiteral("--bogus")}, 2, "", "unknown option '--bogus'"},
        Case{{QStringLiteral("-v")}, 2, "", "Usage: nirvo"},
        Case{{QStringLiteral("file.txt")}, 2, "", "unexpected argument 'file.txt'"},
        // Qt's own options, with their values, are QApplication's to take
        Case{{QStringLiteral("-platform"), QStringLiteral("offscreen")}, std::nullopt, "", ""},
        Case{{QStringLiteral("--platform=xcb"), QStringLiteral("-reverse")}, std::nullopt, "", ""},
        Case{{QStringLiteral("-session"), QStringLiteral("1234abc")}, std::nullopt, "", ""},
        Case{{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--what")},
             2,
             "",
             "unknown option '--what'"}));
} // namespace
