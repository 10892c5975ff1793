// Fails, naming file and line, when an include under src/ runs upward. Includes run
// app → features → the UI kit (shared/) → core; a feature's data/, domain/ and
// presentation/providers/ build into the core library and may not reach its views.
// It also names every file outside core/ that reaches the shared HTTP client unbound to an
// account (its header, or its registry entries by name): everything else sends through
// AccountWork::client(), so that work which waits between requests keeps its account.
// And it names every public accessor, in any header but the core-only one, that hands out
// an HTTP client (a function without parameters returning one): an API keeps its client to
// itself, so nothing can take the shared one from it and send a later request unbound.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Rule {
    std::regex scope;  // files the rule applies to, relative to src/
    std::regex banned; // include paths they may not name
    const char *why;
};

const std::string kit = "shared/(theme|widgets|navigation|responsive)/";
const std::string views = "features/[^/]+/presentation/(screens|widgets)/";
// The header of the shared client unbound to an account: core's alone.
const std::string coreOnlyHeader = "core/network/unbound_http_client.h";

std::vector<Rule> rules() {
    return {
        {std::regex("^core/"), std::regex("^(features/|app/|" + kit + ")"), "core names no feature, app or UI kit"},
        {std::regex("^shared/"), std::regex("^(features/|app/)"), "the UI kit names no feature or app"},
        {std::regex("^features/[^/]+/(data|domain|presentation/providers)/"),
         std::regex("^(app/|" + kit + "|" + views + ")"), "core-library feature code names no view"},
        {std::regex("^(?!core/)"), std::regex("^core/network/unbound_http_client\\.h$"),
         "only core reaches the shared HTTP client unbound; use AccountWork::client()"},
    };
}

// Outside core/, a line naming the unbound client's registry entries.
const std::regex unboundRead(R"re(\b(dioProvider|dioClientProvider)\b)re");

// ---- accessors that hand out an HTTP client ------------------------------------------------

// A header's code on one line, with comments, string and character literals and
// preprocessor lines left out (a literal keeps its quotes), each character with its line
// number.
struct Code {
    std::string text;
    std::vector<int> lines;
};

Code codeOf(std::istream &in) {
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Code code;
    int line = 1;
    bool lineStart = true; // only blanks so far on this line
    const auto keep = [&](char c) {
        code.text.push_back(c);
        code.lines.push_back(line);
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '\n') {
            keep(' ');
            ++line;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '#') {
            // A preprocessor line, with its continuations.
            while (i < source.size() && source[i] != '\n') {
                if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') {
                    keep(' ');
                    ++line;
                    ++i;
                }
                ++i;
            }
            --i;
            continue;
        }
        if (c != ' ' && c != '\t') lineStart = false;
        if (c == '/' && next == '/') {
            while (i + 1 < source.size() && source[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '/' && next == '*') {
            i += 2;
            while (i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/')) {
                if (source[i] == '\n') ++line;
                ++i;
            }
            ++i;
            keep(' ');
            continue;
        }
        if (c == '"' || c == '\'') {
            keep(c);
            for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i)
                if (source[i] == '\\') ++i;
            keep(c);
            continue;
        }
        keep(c);
    }
    return code;
}

enum class Scope { spaceOf, classOf, enumOf, block };

struct Frame {
    Scope kind;
    bool open;     // its public names reach the header's readers
    bool isPublic; // the access of the declarations that follow (a class)
};

// A function without parameters whose declared type names an HTTP client: "T name() const"
// and the like, up to the end of the declaration.
const std::regex accessor(
    R"re(^(.*[^\w~])(\w+)\s*\(\s*(void)?\s*\)\s*((const|volatile|noexcept|override|final|&&|&)\s*)*(->\s*(.*?))?\s*(=\s*(0|default|delete)\s*)?$)re");
const std::regex clientType(R"re(\b(HttpClient|DioClient)\b)re");
const std::regex accessLabel(R"re((^|\s)(public|protected|private)(\s+(Q_SLOTS|slots))?\s*$)re");
const std::regex signalsLabel(R"re((^|\s)(Q_SIGNALS|signals)\s*$)re");
const std::regex namespaceHead(R"re(^\s*((inline\s+)?namespace\b|extern\s*"")[^()]*$)re");
const std::regex enumHead(R"re(\benum\b)re");
const std::regex classHead(R"re(.*\b(class|struct|union)\b[^()]*$)re");

struct Finding {
    int line;
    std::string name;
};

// Names the accessor that the statement from `from` to `to` declares, when the header's
// readers can call it.
void judgeStatement(const Code &code, size_t from, size_t to, const Frame &frame, std::vector<Finding> &found) {
    if (!frame.open || !frame.isPublic || (frame.kind != Scope::spaceOf && frame.kind != Scope::classOf)) return;
    const std::string statement = code.text.substr(from, to - from);
    // Most statements name no client: they are passed over before any expression runs.
    if (statement.find("HttpClient") == std::string::npos && statement.find("DioClient") == std::string::npos) return;
    std::smatch match;
    if (!std::regex_search(statement, match, accessor)) return;
    const std::string returned = match[7].matched ? match[7].str() : match[1].str();
    // A constructor's initialiser list (a single colon) or a variable's initialiser.
    static const std::regex initialiser(R"re(([^:]|^):([^:]|$)|=)re");
    if (std::regex_search(match[1].str(), initialiser)) return;
    if (!std::regex_search(returned, clientType)) return;
    const size_t at = from + size_t(match.position(2));
    found.push_back({code.lines[at], match[2].str()});
}

std::vector<Finding> clientAccessors(std::istream &in) {
    const Code code = codeOf(in);
    std::vector<Finding> found;
    std::vector<Frame> frames{{Scope::spaceOf, true, true}};
    size_t statement = 0; // where the statement being read began
    int parens = 0;
    const auto restart = [&](size_t at) { statement = at; };
    for (size_t i = 0; i < code.text.size(); ++i) {
        const char c = code.text[i];
        Frame &frame = frames.back();
        if (c == '(') ++parens;
        if (c == ')' && parens > 0) --parens;
        if (parens > 0) continue; // braces and semicolons of an argument list
        const auto sofar = [&] { return code.text.substr(statement, i - statement); };
        const bool scopeColon =
            (i + 1 == code.text.size() || code.text[i + 1] != ':') && (i == 0 || code.text[i - 1] != ':');
        if (c == ':' && frame.kind == Scope::classOf && scopeColon) {
            const std::string label = sofar();
            if (std::regex_search(label, accessLabel)) {
                frame.isPublic = label.find("public") != std::string::npos;
                restart(i + 1);
            } else if (std::regex_search(label, signalsLabel)) {
                frame.isPublic = true;
                restart(i + 1);
            }
            continue;
        }
        if (c == ';') {
            judgeStatement(code, statement, i, frame, found);
            restart(i + 1);
        } else if (c == '{') {
            Frame inner{Scope::block, false, false};
            if (frame.kind == Scope::spaceOf || frame.kind == Scope::classOf) {
                const bool open = frame.open && frame.isPublic;
                const std::string head = sofar();
                if (std::regex_search(head, namespaceHead)) {
                    inner = {Scope::spaceOf, open, true};
                } else if (std::regex_search(head, enumHead)) {
                    inner = {Scope::enumOf, false, false};
                } else if (std::smatch kind; std::regex_match(head, kind, classHead)) {
                    inner = {Scope::classOf, open, kind[1].str() != "class"};
                } else {
                    judgeStatement(code, statement, i, frame, found); // a function defined here
                }
            }
            frames.push_back(inner);
            restart(i + 1);
        } else if (c == '}') {
            if (frames.size() > 1) frames.pop_back();
            restart(i + 1);
        }
    }
    return found;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: check_layering <src folder>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    const std::vector<Rule> all = rules();
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int found = 0;
    for (const fs::path &path : files) {
        const std::string relative = fs::relative(path, root).generic_string();
        std::ifstream in(path);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch match;
            if (relative.rfind("core/", 0) != 0 &&
                (line.find("dioProvider") != std::string::npos ||
                 line.find("dioClientProvider") != std::string::npos) &&
                std::regex_search(line, unboundRead)) {
                std::cout << "src/" << relative << ':' << number
                          << ": reads the shared HTTP client unbound (only core does; use AccountWork::client())\n";
                ++found;
            }
            if (!std::regex_search(line, match, include)) continue;
            const std::string target = match[1].str();
            for (const Rule &rule : all) {
                if (std::regex_search(relative, rule.scope) && std::regex_search(target, rule.banned)) {
                    std::cout << "src/" << relative << ':' << number << ": includes \"" << target << "\" (" << rule.why
                              << ")\n";
                    ++found;
                }
            }
        }
        if (path.extension() != ".h" || relative == coreOnlyHeader) continue;
        std::ifstream header(path);
        for (const Finding &accessor : clientAccessors(header)) {
            std::cout << "src/" << relative << ':' << accessor.line << ": " << accessor.name
                      << "() hands out an HTTP client (no public accessor does: the object sends its own requests, "
                         "bound to an account with AccountWork)\n";
            ++found;
        }
    }
    std::cout << files.size() << " files read, " << found
              << " upward include(s), unbound client read(s) or client accessor(s)\n";
    return found == 0 ? 0 : 1;
}
