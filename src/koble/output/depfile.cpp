/*
 * Builds the text of a make rule in memory; MakeRule escapes names through MakeEscaped but does
 * not call UnwritableInMake, so that check is left to its callers.
 */
#include "output/depfile.h"

namespace koble {

std::string MakeEscaped(std::string_view name, bool target) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '#' || c == ':' || (target ? c == '%' : c == '|')) out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

char UnwritableInMake(std::string_view name, bool target) {
    for (char c : name)
        if (c == ';' || c == '=' || c == '\n' || (target && c == '\t')) return c;
    return 0;
}

std::string MakeRule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites,
                     bool phonyPrerequisites, bool escapeTargets) {
    std::string rule;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) rule += ' ';
        rule += escapeTargets ? MakeEscaped(targets[i], true) : targets[i];
    }
    rule += ':';
    for (const std::string& p : prerequisites) {
        rule += " \\\n ";
        rule += MakeEscaped(p);
    }
    rule += '\n';
    if (!phonyPrerequisites) return rule;
    for (std::size_t i = 1; i < prerequisites.size(); ++i) {
        rule += '\n';
        // The prerequisite now stands as a target, so it is escaped again under the target rules:
        // "%" gets the backslash and "|" does not.
        rule += MakeEscaped(prerequisites[i], true);
        rule += ":\n";
    }
    return rule;
}

}  // namespace koble
