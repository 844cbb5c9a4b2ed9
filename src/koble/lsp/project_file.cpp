/*
 * Reads the text of koble.toml one line at a time into ProjectSettings, and turns such settings
 * into the parameters of a run. Each line is cut at its first "=", and ReadValue with its helpers
 * takes the right side apart. A line that does not fit is noted in problems with its number, and
 * reading goes on with the next.
 */
#include "lsp/project_file.h"

namespace koble {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A quoted string at the start of s (basic strings with \" and \\, or
// literal ones in ' '); s keeps what follows.
bool ReadString(std::string_view& s, std::string& out) {
    s = Trim(s);
    if (s.empty() || (s[0] != '"' && s[0] != '\'')) return false;
    const char quote = s[0];
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == quote) {
            s.remove_prefix(i + 1);
            return true;
        }
        // In double quotes a backslash takes the next character along, so \" does not end the
        // string; \t and \n become a tab and a line end. In single quotes it stands for itself.
        if (quote == '"' && c == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
            continue;
        }
        out += c;
    }
    return false;
}

bool OnlyComment(std::string_view s) {
    s = Trim(s);
    return s.empty() || s[0] == '#';
}

// A value: a string or a list of strings.
bool ReadValue(std::string_view s, std::vector<std::string>& values, bool& list) {
    values.clear();
    s = Trim(s);
    list = !s.empty() && s[0] == '[';
    if (!list) {
        std::string one;
        if (!ReadString(s, one) || !OnlyComment(s)) return false;
        values.push_back(one);
        return true;
    }
    s.remove_prefix(1);
    for (;;) {
        s = Trim(s);
        if (!s.empty() && s[0] == ']') {
            s.remove_prefix(1);
            return OnlyComment(s);
        }
        std::string one;
        // This also ends a list left open: only one line is passed in, so without "]" the text
        // runs out and ReadString fails.
        if (!ReadString(s, one)) return false;
        values.push_back(one);
        s = Trim(s);
        // The comma is taken when it is there, so ["inc", "gfx",] gives two strings.
        if (!s.empty() && s[0] == ',') s.remove_prefix(1);
    }
}

// An empty name stays empty, so main = "" counts as not set. In folder "/w", "src/a.asm" becomes
// "/w/src/a.asm".
std::string InFolder(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || folder.empty()) return name;
    return folder + "/" + name;
}

}  // namespace

ProjectSettings ReadProjectSettings(std::string_view text, const std::string& folder) {
    ProjectSettings settings;
    settings.found = true;
    settings.folder = folder;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the test, npos + 1 would wrap to 0 and a last line without a line end would be
        // read for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (OnlyComment(line)) continue;
        const std::size_t equals = line.find('=');
        std::vector<std::string> values;
        bool list = false;
        if (equals == std::string_view::npos || !ReadValue(line.substr(equals + 1), values, list)) {
            settings.problems.push_back("line " + std::to_string(number) + ": not a key = \"value\" line");
            continue;
        }
        std::string_view key = Trim(line.substr(0, equals));
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
        // A value that is no list is exactly one string, so values[0] exists.
        if (key == "main" && !list) {
            settings.main = InFolder(folder, values[0]);
        } else if (key == "include-dir" || key == "include") {
            for (const std::string& v : values) settings.includeFolders.push_back(InFolder(folder, v));
        } else if (key == "warnings" && !list) {
            // "none" is kept as an empty string, for which ProgramParameters adds no --warnings.
            settings.warnings = values[0] == "none" ? std::string() : values[0];
        } else if (key == "options") {
            settings.options.insert(settings.options.end(), values.begin(), values.end());
        } else {
            settings.problems.push_back("line " + std::to_string(number) + ": unknown key '" + std::string(key) + "'");
        }
    }
    return settings;
}

std::vector<std::string> ProgramParameters(const ProjectSettings& settings, const std::string& mainSource) {
    std::vector<std::string> args{"--diagnostics=gnu", "--no-diagnostics-caret", "--color=never"};
    if (!settings.warnings.empty()) args.push_back("--warnings=" + settings.warnings);
    for (const std::string& folder : settings.includeFolders) args.push_back("--include-dir=" + folder);
    // The project's own options follow the fixed ones, and the source comes last.
    args.insert(args.end(), settings.options.begin(), settings.options.end());
    args.push_back(mainSource);
    return args;
}

}  // namespace koble
