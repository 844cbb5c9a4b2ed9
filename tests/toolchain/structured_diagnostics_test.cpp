// --diagnostics=json and --diagnostics=sarif: the same records as the GNU
// lines, as GCC's JSON array and as a SARIF 2.1.0 log, which a real SARIF
// validator accepts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "koble_test_support.h"
#include "toolchain/warning_catalogue.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;
using Json = nlohmann::json;

namespace {

// Two errors (one with notes, one after a tab), a warning of --warnings.
constexpr const char* Source =
    " NOP\n"
    "\tLDA\tNOWHERE\n"
    " INCSRC missing.inc\n"
    " LDA #12Z\n";

TEST(JsonDiagnostics, OneArrayInTheLayoutOfGcc) {
    TempDir dir;
    auto r = koble_test::Assemble(dir, Source, {"--diagnostics=json", "--warnings"});
    EXPECT_EQ(r.status, 0);
    const Json all = Json::parse(r.errors);  // standard error holds the array alone
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), 3u) << r.errors;

    const Json& undefined = all[0];
    EXPECT_EQ(undefined["kind"], "error");
    EXPECT_EQ(undefined["message"], "'NOWHERE' is not defined");
    EXPECT_FALSE(undefined.contains("option"));
    EXPECT_EQ(undefined["children"], Json::array());
    EXPECT_EQ(undefined["column-origin"], 1);
    EXPECT_EQ(undefined["escape-source"], false);
    ASSERT_EQ(undefined["locations"].size(), 1u);
    // NOWHERE: bytes 6 to 12 of "\tLDA\tNOWHERE"; the second tab goes on to column 17.
    const Json& range = undefined["locations"][0];
    EXPECT_EQ(range["caret"],
              (Json{{"file", "test.asm"}, {"line", 2}, {"display-column", 17}, {"byte-column", 6}, {"column", 17}}));
    EXPECT_FALSE(range.contains("start"));  // as GCC: only where it differs from the caret
    EXPECT_EQ(range["finish"],
              (Json{{"file", "test.asm"}, {"line", 2}, {"display-column", 23}, {"byte-column", 12}, {"column", 23}}));

    const Json& missing = all[1];
    EXPECT_EQ(missing["message"], "cannot open include file 'missing.inc': No such file or directory");
    ASSERT_EQ(missing["children"].size(), 1u);
    EXPECT_EQ(missing["children"][0]["kind"], "note");
    EXPECT_EQ(missing["children"][0]["message"], "looked for it as 'missing.inc': No such file or directory");
    EXPECT_EQ(missing["children"][0]["locations"][0]["caret"]["line"], 3);

    const Json& warning = all[2];
    EXPECT_EQ(warning["kind"], "warning");
    EXPECT_EQ(warning["option"], "-Wnumber");

    // The console and the error listing stay as without the option.
    const std::string err = dir.Read("test.err");
    auto plain = koble_test::Assemble(dir, Source);
    EXPECT_EQ(koble_test::MaskedMemoryLine(plain.console), koble_test::MaskedMemoryLine(r.console));
    EXPECT_EQ(dir.Read("test.err"), err);
}

TEST(JsonDiagnostics, ColumnFollowsTheUnitAndAnEmptyRunIsAnEmptyArray) {
    TempDir dir;
    auto r = koble_test::Assemble(dir, "\tLDA\tNOWHERE\n", {"--diagnostics=json", "--diagnostics-column-unit=byte"});
    const Json all = Json::parse(r.errors);
    EXPECT_EQ(all[0]["locations"][0]["caret"]["column"], 6);
    EXPECT_EQ(all[0]["locations"][0]["caret"]["display-column"], 17);
    r = koble_test::Assemble(dir, " NOP\n", {"--diagnostics=json"});
    EXPECT_EQ(Json::parse(r.errors), Json::array());
}

Json SarifOf(const TempDir& dir, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--diagnostics=sarif:out.sarif", "--warnings"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("test.asm");
    auto r = RunKobleIn(dir, args);
    EXPECT_EQ(r.errors, "");  // the log goes to its file
    return Json::parse(dir.Read("out.sarif"));
}

TEST(SarifDiagnostics, RulesForEveryMessageAndWarningAndResultsWithRegions) {
    TempDir dir;
    dir.Write("test.asm", Source);
    const Json log = SarifOf(dir);
    EXPECT_EQ(log["version"], "2.1.0");
    const Json& run = log["runs"][0];
    const Json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "koble");
    std::set<std::string> ruleIds;
    for (const Json& rule : driver["rules"]) {
        ruleIds.insert(rule["id"].get<std::string>());
        EXPECT_FALSE(rule["help"]["text"].get<std::string>().empty()) << rule["id"];
    }
    for (const koble::MessageRule& rule : koble::MessageRules()) EXPECT_EQ(ruleIds.count(std::string(rule.rule)), 1u);
    for (const koble::WarningRow& w : koble::WarningCatalogue) EXPECT_EQ(ruleIds.count(std::string(w.name)), 1u);

    const Json& results = run["results"];
    ASSERT_EQ(results.size(), 3u);
    const Json& first = results[0];
    EXPECT_EQ(first["ruleId"], "undefined-symbol");
    EXPECT_EQ(driver["rules"][first["ruleIndex"].get<std::size_t>()]["id"], "undefined-symbol");
    EXPECT_EQ(first["level"], "error");
    EXPECT_EQ(first["message"]["text"], "'NOWHERE' is not defined.");
    const Json& physical = first["locations"][0]["physicalLocation"];
    EXPECT_EQ(physical["artifactLocation"]["uri"], "test.asm");
    // Columns in characters (a tab is one), the end one past the token.
    EXPECT_EQ(physical["region"], (Json{{"startLine", 2}, {"startColumn", 6}, {"endColumn", 13}}));
    EXPECT_EQ(results[1]["relatedLocations"].size(), 1u);
    EXPECT_EQ(results[2]["ruleId"], "number");
    EXPECT_EQ(results[2]["level"], "warning");
    EXPECT_EQ(run["invocations"][0]["executionSuccessful"], true);
}

// The validator: KOBLE_SARIF_MULTITOOL, else the one the build found.
std::string Validator() {
    if (const char* env = ::getenv("KOBLE_SARIF_MULTITOOL"); env != nullptr && *env != '\0') return env;
    return KOBLE_SARIF_MULTITOOL_PATH;
}

TEST(SarifDiagnostics, TheSarifValidatorAcceptsTheLog) {
    const std::string validator = Validator();
    if (validator.empty()) {
        // CI installs it (scripts/install-sarif-validator) and asks for it.
        if (::getenv("KOBLE_REQUIRE_SARIF_VALIDATOR") != nullptr) FAIL() << "no sarif-multitool";
        GTEST_SKIP() << "sarif-multitool is not installed (scripts/install-sarif-validator installs it)";
    }
    TempDir dir;
    // Every kind of result: errors with notes and an include chain, a warning, a fatal stop.
    dir.Write("inc/part.inc", " LDA #$12345\n BRA $9000\n");
    dir.Write("test.asm", std::string(Source) + " INCSRC inc/part.inc\n DB 7/0\n");
    SarifOf(dir);
    TempDir fatal;
    fatal.Write("test.asm", koble_test::LabelLines(8193));
    SarifOf(fatal);
    for (const TempDir* d : {&dir, &fatal}) {
        // The validator is a .NET program: it needs no ICU for this.
        const std::string command = "DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 '" + validator + "' validate '" +
                                    d->PathOf("out.sarif") + "' -o '" + d->PathOf("report.sarif") + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(output.find(": error "), std::string::npos) << output;
        // Its own report lists no error either.
        const Json report = Json::parse(d->Read("report.sarif"));
        for (const Json& result : report["runs"][0]["results"])
            EXPECT_NE(result.value("level", "warning"), "error") << result.dump();
    }
}

}  // namespace

namespace {

TEST(JsonDiagnostics, ARunTimeErrorIsTheLastRecordOfTheArray) {
    TempDir dir;
    // A folder where the object file should go: it cannot be created, and
    // the run ends before its first pass.
    dir.Write("test.bin/keep", "");
    auto r = koble_test::Assemble(dir, " LDA NOWHERE\n", {"--diagnostics=json"});
    EXPECT_EQ(r.status, 2);
    const Json all = Json::parse(r.errors);  // no line of its own beside the array
    ASSERT_EQ(all.size(), 1u) << r.errors;
    EXPECT_EQ(all[0]["kind"], "error");
    EXPECT_EQ(all[0]["message"].get<std::string>().rfind("runtime error: create: test.bin: ", 0), 0u) << r.errors;
    EXPECT_EQ(all[0]["locations"], Json::array());
}

}  // namespace
