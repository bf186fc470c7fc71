/*
 * Checks the runner's argument handling: linkFromArguments takes the first argument that begins
 * with the nuvrel scheme and colon, in any letter case, and ignores everything else, while
 * argumentsFromArgv drops argv[0] and reads the rest as UTF-8.
 */
#include "runner/arguments.h"

#include <gtest/gtest.h>

using nuvrel::runner::argumentsFromArgv;
using nuvrel::runner::linkFromArguments;

TEST(RunnerArguments, TakesOneLinkAndIgnoresEverythingElse) {
    struct Case {
        QStringList args;
        std::optional<QString> link;
    };
    // A bare "nuvrel:" counts as a link, but a leading space, a prefix, a missing colon or an
    // option wrapping the link does not; the value of an option such as -platformpluginpath is
    // never taken.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"nuvrel://pair?h=a&p=22"}, "nuvrel://pair?h=a&p=22"},
        {{"NUVREL://pair?x=1"}, "NUVREL://pair?x=1"},
        {{"Nuvrel:device?k=1"}, "Nuvrel:device?k=1"},
        {{"-platformpluginpath", "/tmp/evil", "nuvrel://pair?x=1"}, "nuvrel://pair?x=1"},
        {{"-platform", "xcb", "--style=fusion"}, std::nullopt},
        {{"nuvrel://first", "nuvrel://second"}, "nuvrel://first"},
        {{"nuvrel"}, std::nullopt},
        {{"xnuvrel://pair"}, std::nullopt},
        {{" nuvrel://pair"}, std::nullopt},
        {{"--link=nuvrel://pair"}, std::nullopt},
        {{"https://example.com", "nuvrel:"}, "nuvrel:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkFromArguments(c.args), c.link) << c.args.join(' ').toStdString();
}

TEST(RunnerArguments, ProgramNameIsNotAnArgument) {
    char prog[] = "/opt/nuvrel/nuvrelssh";
    // The non-ASCII letters must come back as the same characters, which shows argv is decoded as
    // UTF-8.
    char a[] = "nuvrel://pair?n=Zażółć";
    char* argv[] = {prog, a, nullptr};
    EXPECT_EQ(argumentsFromArgv(2, argv), QStringList{QString::fromUtf8("nuvrel://pair?n=Zażółć")});
    // With argc 1 only the program name is present, so the list is empty.
    EXPECT_TRUE(argumentsFromArgv(1, argv).isEmpty());
}
